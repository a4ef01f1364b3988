// Reading the saved state: one pass over the text with the streaming JSON reader, keeping
// the values of the parameters the record names and the fields the tree restores, nothing
// else. A hostile record (hundreds of megabytes of members no parameter has, of fields no
// one reads, of digits) costs time in proportion to its length and memory in proportion to
// the parameter set.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "log.h"
#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/int_param.h"
#include "state.h"

namespace framework {

namespace {

constexpr std::string_view LOG_TARGET = "framework::state";
// Skipped ids are logged by their start.
constexpr std::size_t LOGGED_ID_LENGTH = 64;
// The names of fields waiting for a later text of their name are remembered up to this many
// bytes, each charged its length and a node's worth more.
constexpr std::size_t NOT_TEXT_NAMES_BUDGET = 64 * 1024;
constexpr std::size_t NOT_TEXT_NAME_OVERHEAD = 64;

using Token = JsonReader::Token;

bool refuse(std::string_view reason) {
    log::error(LOG_TARGET, std::string("Failed to load state: ") + std::string(reason));
    return false;
}

void note_skipped(const CappedText& id, std::string_view why) {
    if constexpr (log::enabled(log::Level::Debug)) {
        std::string line = "skipped the saved value of \"";
        line += id.text.substr(0, LOGGED_ID_LENGTH);
        if (id.too_long || id.text.size() > LOGGED_ID_LENGTH) line += "...";
        line += "\": ";
        line += why;
        log::debug(LOG_TARGET, line);
    }
}

// The one value of a member's {"kind": value} object, as read.
struct MemberValue {
    enum class Kind : std::uint8_t { None, F32, I32, Bool, String } kind = Kind::None;
    Token token = Token::Invalid;
    JsonNumber number;
    CappedText text;  // a string's text
};

MemberValue::Kind kind_of(const CappedText& tag) {
    using K = MemberValue::Kind;
    if (!tag.whole()) return K::None;
    if (tag.text == "f32") return K::F32;
    if (tag.text == "i32") return K::I32;
    if (tag.text == "bool") return K::Bool;
    if (tag.text == "string") return K::String;
    return K::None;
}

}  // namespace

// Reads one record from a source into a StateRecord; every method returns false when the
// input is malformed, after which the reader is done.
class StateRecordBuilder {
  public:
    StateRecordBuilder(params::Params& params, ByteSource& source)
        : map_(params.param_map()), source_(source), reader_(source, MAX_STATE_DEPTH) {
        for (std::size_t i = 0; i < map_.size(); ++i) {
            const params::ParamMapEntry& entry = map_[i];
            if (entry.param == nullptr) continue;
            // A repeated id: the first declaration wins, as when saving.
            by_id_.emplace(entry.id, i);
            longest_id_ = std::max(longest_id_, entry.id.size());
            if (entry.param->kind() == params::ParamKind::Enum) {
                const auto& e = static_cast<const params::EnumParam&>(*entry.param);
                for (std::int32_t v = 0; v <= e.max_plain(); ++v)
                    longest_variant_ = std::max(longest_variant_, e.variant_id(v).size());
            }
        }
        slots_.resize(map_.size());
        for (std::string& name : params.restored_field_names()) {
            longest_field_name_ = std::max(longest_field_name_, name.size());
            field_names_.insert(std::move(name));
        }
    }

    std::optional<StateRecord> read() {
        if (!read_document()) {
            failed();
            return std::nullopt;
        }
        if (!version_ok_) {
            refuse("missing version");
            return std::nullopt;
        }
        if (!params_ok_) {
            refuse("missing params");
            return std::nullopt;
        }
        if (!fields_ok_ || !not_texts_.empty()) {
            refuse(fields_are_object_ ? "field is not a text" : "fields is not an object");
            return std::nullopt;
        }
        StateRecord record;
        for (const auto& slot : slots_) {
            if (slot) record.assignments_.push_back(*slot);
        }
        record.fields_ = std::move(fields_);
        return record;
    }

  private:
    using Assignment = StateRecord::Assignment;

    // Says why reading stopped: the stream, the depth limit, or the text itself.
    void failed() const {
        switch (source_.failure()) {
            case ByteSource::Failure::ReadError:
                refuse("stream read error");
                return;
            case ByteSource::Failure::Truncated:
                refuse("Truncated data");
                return;
            case ByteSource::Failure::TooLarge:
                refuse("too large");
                return;
            case ByteSource::Failure::None:
                break;
        }
        if (reader_.too_deep()) {
            refuse("nested too deeply");
        } else if (not_an_object_) {
            refuse("not a JSON object");
        } else {
            refuse("invalid JSON");
        }
    }

    bool read_document() {
        if (!reader_.skip_byte_order_mark()) return false;
        if (reader_.next() != Token::ObjectStart) {
            // Valid JSON of another shape is told apart from no JSON at all.
            not_an_object_ = reader_.skip_value() && reader_.next() == Token::End &&
                             source_.failure() == ByteSource::Failure::None;
            return false;
        }
        if (!open_object()) return false;
        if (!reader_.accept('}')) {
            do {
                if (!read_top_member()) return false;
            } while (reader_.accept(','));
            if (!reader_.accept('}')) return false;
        }
        reader_.leave();
        // Only white space may follow, and the stream must have ended well.
        return reader_.next() == Token::End && source_.failure() == ByteSource::Failure::None;
    }

    // Consumes the "{" that next() announced.
    bool open_object() {
        source_.skip(1);
        return reader_.enter();
    }

    // A later member of the same name replaces an earlier one, as in any JSON object.
    bool read_top_member() {
        CappedText name{.cap = 8};
        if (reader_.next() != Token::String || !reader_.read_string(&name) ||
            !reader_.accept(':')) {
            return false;
        }
        const Token token = reader_.next();
        if (name.whole() && name.text == "version") {
            version_ok_ = token == Token::String;
            return reader_.skip_value();
        }
        if (name.whole() && name.text == "params") {
            params_ok_ = token == Token::ObjectStart;
            for (auto& slot : slots_) slot.reset();
            return params_ok_ ? read_params() : reader_.skip_value();
        }
        if (name.whole() && name.text == "fields") {
            fields_.clear();
            not_texts_.clear();
            not_texts_bytes_ = 0;
            fields_are_object_ = token == Token::ObjectStart;
            fields_ok_ = fields_are_object_;
            return fields_are_object_ ? read_fields() : reader_.skip_value();
        }
        return reader_.skip_value();
    }

    bool read_params() {
        if (!open_object()) return false;
        if (reader_.accept('}')) {
            reader_.leave();
            return true;
        }
        CappedText id{.cap = longest_id_};
        do {
            id.clear();
            if (reader_.next() != Token::String || !reader_.read_string(&id) ||
                !reader_.accept(':')) {
                return false;
            }
            const auto found = id.whole() ? by_id_.find(id.text) : by_id_.end();
            if (found == by_id_.end()) {
                note_skipped(id, "no parameter has this id");
                if (!reader_.skip_value()) return false;
                continue;
            }
            MemberValue value;
            if (!read_member_value(value)) return false;
            std::string_view why;
            slots_[found->second] = assignment(*map_[found->second].param, value, why);
            if (!slots_[found->second]) note_skipped(id, why);
        } while (reader_.accept(','));
        if (!reader_.accept('}')) return false;
        reader_.leave();
        return true;
    }

    // {"kind": value}: the kind tag and the value are kept when the object has exactly that
    // one member; anything else is read and left with no kind.
    bool read_member_value(MemberValue& value) {
        if (reader_.next() != Token::ObjectStart) return reader_.skip_value();
        if (!open_object()) return false;
        // Distinct names: a repeated one replaces the value before it, as in any JSON object.
        int distinct = 0;
        CappedText first{.cap = 6};
        if (!reader_.accept('}')) {
            do {
                CappedText tag{.cap = 6};
                if (reader_.next() != Token::String || !reader_.read_string(&tag) ||
                    !reader_.accept(':')) {
                    return false;
                }
                const bool repeat =
                    distinct == 1 && tag.whole() && first.whole() && tag.text == first.text;
                if (distinct == 0 || repeat) {
                    if (distinct == 0) first = tag;
                    distinct = 1;
                    value.kind = kind_of(tag);
                    if (!read_scalar(value)) return false;
                } else {
                    distinct = 2;
                    if (!reader_.skip_value()) return false;
                }
            } while (reader_.accept(','));
            if (!reader_.accept('}')) return false;
        }
        reader_.leave();
        if (distinct != 1) value.kind = MemberValue::Kind::None;
        return true;
    }

    bool read_scalar(MemberValue& value) {
        value.token = reader_.next();
        switch (value.token) {
            case Token::Number:
                return reader_.read_number(&value.number);
            case Token::String:
                value.text.clear();
                value.text.cap = longest_variant_;
                return reader_.read_string(&value.text);
            case Token::True:
            case Token::False:
            case Token::Null:
                return reader_.read_literal(value.token);
            default:
                value.kind = MemberValue::Kind::None;
                return reader_.skip_value();
        }
    }

    // What the member sets, or nullopt with the reason it is skipped.
    static std::optional<Assignment> assignment(params::Param& param, const MemberValue& value,
                                                std::string_view& why) {
        using K = MemberValue::Kind;
        const params::ParamKind kind = param.kind();
        if (value.kind == K::None) {
            why = "not an object of one known kind";
            return std::nullopt;
        }
        if (value.token == Token::Null) {
            why = "null";
            return std::nullopt;
        }
        Assignment a{.param = &param, .kind = kind};
        switch (value.kind) {
            case K::F32:
                if (kind == params::ParamKind::Float && value.token == Token::Number) {
                    if (const auto f = value.number.to<float>()) {
                        a.f32 = *f;
                        return a;
                    }
                    why = "beyond the float range";
                    return std::nullopt;
                }
                break;
            case K::I32:
                if (kind == params::ParamKind::Int && value.token == Token::Number) {
                    if (const auto i = value.number.to_i32()) {
                        a.i32 = *i;
                        return a;
                    }
                    why = "not a 32-bit integer";
                    return std::nullopt;
                }
                break;
            case K::Bool:
                if (kind == params::ParamKind::Bool &&
                    (value.token == Token::True || value.token == Token::False)) {
                    a.boolean = value.token == Token::True;
                    return a;
                }
                break;
            case K::String:
                if (kind == params::ParamKind::Enum && value.token == Token::String &&
                    value.text.whole()) {
                    const auto& e = static_cast<const params::EnumParam&>(param);
                    if (const auto index = e.index_of_id(value.text.text)) {
                        a.i32 = *index;
                        return a;
                    }
                    why = "no variant has this id";
                    return std::nullopt;
                }
                break;
            case K::None:
                break;
        }
        why = "a value of another kind than the parameter's";
        return std::nullopt;
    }

    // Fields the tree restores are kept whole; the others are only checked. The last member
    // of a name counts, as in any JSON object: a field whose last member is not a text
    // refuses the record, one whose last text has an unpaired surrogate is left out.
    bool read_fields() {
        if (!open_object()) return false;
        if (reader_.accept('}')) {
            reader_.leave();
            return true;
        }
        CappedText name{.cap = std::max(longest_field_name_, NOT_TEXT_NAMES_BUDGET)};
        CappedText text{.cap = MAX_STATE_BYTES};
        do {
            name.clear();
            if (reader_.next() != Token::String || !reader_.read_string(&name) ||
                !reader_.accept(':')) {
                return false;
            }
            if (reader_.next() != Token::String) {
                note_not_text(name);
                if (!reader_.skip_value()) return false;
                continue;
            }
            if (!not_texts_.empty() && name.whole()) {
                if (const auto it = not_texts_.find(name.text); it != not_texts_.end()) {
                    not_texts_bytes_ -= it->size() + NOT_TEXT_NAME_OVERHEAD;
                    spare_not_text_ = not_texts_.extract(it);
                }
            }
            // A name longer than every restored one is none of them: no look-up.
            const bool restored = name.whole() && name.text.size() <= longest_field_name_ &&
                                  field_names_.contains(name.text);
            if (!restored) {
                if (!reader_.read_string(nullptr)) return false;
                continue;
            }
            text.clear();
            if (!reader_.read_string(&text)) return false;
            if (text.whole()) {
                fields_.insert_or_assign(name.text, std::move(text.text));
            } else {
                fields_.erase(name.text);
            }
        } while (reader_.accept(','));
        if (!reader_.accept('}')) return false;
        reader_.leave();
        return true;
    }

    // Remembers a field that is not a text until a later text of its name replaces it. A name
    // that cannot be matched (not a whole text) or that does not fit the budget refuses the
    // record at once, so memory stays bounded however many such fields the text holds.
    void note_not_text(const CappedText& name) {
        if (!fields_ok_) return;
        const std::size_t cost = name.text.size() + NOT_TEXT_NAME_OVERHEAD;
        if (!name.whole() ||
            (not_texts_bytes_ + cost > NOT_TEXT_NAMES_BUDGET && !not_texts_.contains(name.text))) {
            fields_ok_ = false;
            return;
        }
        // A name replaced earlier lends its node, so that a name repeated over and over
        // allocates nothing.
        bool added = false;
        if (spare_not_text_.empty()) {
            added = not_texts_.insert(name.text).second;
        } else {
            spare_not_text_.value() = name.text;
            auto result = not_texts_.insert(std::move(spare_not_text_));
            added = result.inserted;
            spare_not_text_ = std::move(result.node);
        }
        if (added) not_texts_bytes_ += cost;
    }

    params::ParamMap map_;
    ByteSource& source_;
    JsonReader reader_;
    std::unordered_map<std::string_view, std::size_t> by_id_;
    std::size_t longest_id_ = 0;
    std::size_t longest_variant_ = 0;
    std::set<std::string, std::less<>> field_names_;
    std::size_t longest_field_name_ = 0;
    // By map index: what the last member of that id sets, if anything.
    std::vector<std::optional<Assignment>> slots_;
    std::map<std::string, std::string> fields_;
    // The fields whose last member so far is not a text.
    std::set<std::string, std::less<>> not_texts_;
    decltype(not_texts_)::node_type spare_not_text_;
    std::size_t not_texts_bytes_ = 0;
    bool version_ok_ = false;
    bool params_ok_ = false;
    bool fields_ok_ = true;
    bool fields_are_object_ = true;
    bool not_an_object_ = false;
};

void StateRecord::apply(params::Params& params) const {
    for (const Assignment& a : assignments_) {
        switch (a.kind) {
            case params::ParamKind::Float:
                static_cast<params::FloatParam*>(a.param)->set_value(a.f32);
                break;
            case params::ParamKind::Int:
                static_cast<params::IntParam*>(a.param)->set_value(a.i32);
                break;
            case params::ParamKind::Bool:
                static_cast<params::BoolParam*>(a.param)->set_value(a.boolean);
                break;
            case params::ParamKind::Enum:
                static_cast<params::EnumParam*>(a.param)->set_index(a.i32);
                break;
        }
    }
    params.restore_fields(fields_);
}

std::optional<StateRecord> read_state(params::Params& params, std::string_view json) {
    if (json.size() > MAX_STATE_BYTES) {
        refuse("too large");
        return std::nullopt;
    }
    ByteSource source(json);
    return StateRecordBuilder(params, source).read();
}

std::optional<StateRecord> read_clap_state(params::Params& params, const ByteReader& read) {
    if (!read) return std::nullopt;
    ByteSource header(read, 8, true);
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i) {
        const int byte = header.get();
        if (byte < 0) {
            refuse("Truncated length");
            return std::nullopt;
        }
        length |= static_cast<std::uint64_t>(byte) << (8 * i);
    }
    if (length > MAX_STATE_BYTES) {
        refuse("Malformed length");
        return std::nullopt;
    }
    ByteSource source(read, length, true);
    return StateRecordBuilder(params, source).read();
}

std::optional<StateRecord> read_state_to_end(params::Params& params, const ByteReader& read) {
    if (!read) return std::nullopt;
    ByteSource source(read, MAX_STATE_BYTES, false);
    return StateRecordBuilder(params, source).read();
}

bool load_state(params::Params& params, std::string_view json) {
    const std::optional<StateRecord> record = read_state(params, json);
    if (!record) return false;
    record->apply(params);
    return true;
}

}  // namespace framework
