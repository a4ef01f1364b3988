// The instance's parameter, state and remote-control extensions: everything that reads or
// writes the parameter tree on behalf of the host.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "clap/instance.h"
#include "clap/streams.h"
#include "log.h"
#include "state.h"

namespace framework::clap {

namespace {

constexpr std::size_t CONTROLS_PER_PAGE = CLAP_REMOTE_CONTROLS_COUNT;
// A process call lasts a block; a load that waits longer than this for one to end applies
// anyway (the values are atomics, so the worst case is a block that sees both).
constexpr auto MAX_WAIT_FOR_PROCESS = std::chrono::seconds(2);

// Copies `text` into a fixed field, cutting at a character boundary when it must.
void copy_utf8(char* out, std::size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    std::size_t length = std::min(text.size(), capacity - 1);
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

// What the host knows a parameter's value as: floats normalized, the rest plain.
double host_value(const params::Param& param) {
    return param.kind() == params::ParamKind::Float ? param.normalized() : param.plain();
}

std::string_view top_level(std::string_view group) {
    return group.substr(0, group.find('/'));
}

}  // namespace

bool Instance::param_info(std::uint32_t index, clap_param_info_t* info) const {
    if (info == nullptr || index >= params_.size()) return false;
    const ParamEntry& entry = params_[index];
    const params::Param& param = *entry.param;
    *info = clap_param_info_t{};
    info->id = entry.id;
    info->cookie = entry.param;
    std::uint32_t flags = 0;
    if (param.is_automatable()) flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (param.is_hidden()) flags |= CLAP_PARAM_IS_HIDDEN;
    if (param.kind() != params::ParamKind::Float) flags |= CLAP_PARAM_IS_STEPPED;
    if (param.kind() == params::ParamKind::Enum) flags |= PARAM_IS_ENUM;
    info->flags = flags;
    copy_utf8(info->name, sizeof(info->name), param.name());
    copy_utf8(info->module, sizeof(info->module), entry.module);
    if (param.kind() == params::ParamKind::Float) {
        info->min_value = 0.0;
        info->max_value = 1.0;
        info->default_value = param.default_normalized();
    } else {
        info->min_value = param.min_plain();
        info->max_value = param.max_plain();
        info->default_value = param.default_plain();
    }
    return true;
}

bool Instance::param_value(clap_id id, double* value) const {
    const ParamEntry* entry = find_param(id);
    if (entry == nullptr || value == nullptr) return false;
    *value = entry->param->kind() == params::ParamKind::Float ? entry->param->normalized()
                                                              : entry->param->plain();
    return true;
}

bool Instance::param_value_to_text(clap_id id, double value, char* out,
                                   std::uint32_t capacity) const {
    const ParamEntry* entry = find_param(id);
    if (entry == nullptr || out == nullptr || capacity == 0) return false;
    const params::Param& param = *entry->param;
    const float normalized =
        param.kind() == params::ParamKind::Float
            ? param.preview_normalized(param.preview_plain(static_cast<float>(value)))
            : param.preview_normalized(value);
    copy_utf8(out, capacity, param.normalized_to_text(normalized, true));
    return true;
}

bool Instance::param_text_to_value(clap_id id, const char* text, double* value) const {
    const ParamEntry* entry = find_param(id);
    if (entry == nullptr || text == nullptr || value == nullptr) return false;
    const params::Param& param = *entry->param;
    const std::optional<float> normalized = param.text_to_normalized(text);
    if (!normalized) return false;
    *value = param.kind() == params::ParamKind::Float ? static_cast<double>(*normalized)
                                                      : param.preview_plain(*normalized);
    return true;
}

void Instance::params_flush(const clap_input_events_t* in, const clap_output_events_t* out) {
    emit_editor_edits(out);
    if (in == nullptr || in->size == nullptr || in->get == nullptr) return;
    bool changed = false;
    const std::uint32_t count = in->size(in);
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* header = in->get(in, i);
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID ||
            header->type != CLAP_EVENT_PARAM_VALUE) {
            continue;
        }
        changed |= apply_param_event(*header);
    }
    if (changed) notify_values_changed();
}

std::optional<std::uint32_t> Instance::index_of(const params::Param& param) const {
    for (std::uint32_t i = 0; i < params_.size(); ++i) {
        if (params_[i].param == &param) return i;
    }
    return std::nullopt;
}

void Instance::request_flush() const {
    // While processing, the next block carries the edits anyway.
    if (processing_.load() || host_params_ == nullptr || host_params_->request_flush == nullptr)
        return;
    host_params_->request_flush(host_);
}

bool Instance::editor_begin(const params::Param& param) {
    const std::optional<std::uint32_t> index = index_of(param);
    if (!index || !edits_) return false;
    const bool queued = edits_->push_begin(*index);
    request_flush();
    return queued;
}

bool Instance::editor_set(const params::Param& param, float normalized) {
    const std::optional<std::uint32_t> index = index_of(param);
    if (!index || !edits_) return false;
    params::Param& target = *params_[*index].param;
    target.set_normalized(normalized);
    notify_values_changed();
    const bool queued = edits_->push_value(*index, host_value(target));
    request_flush();
    return queued;
}

bool Instance::editor_end(const params::Param& param) {
    const std::optional<std::uint32_t> index = index_of(param);
    if (!index || !edits_) return false;
    const bool queued = edits_->push_end(*index);
    request_flush();
    return queued;
}

void Instance::emit_editor_edits(const clap_output_events_t* out) {
    if (!edits_ || out == nullptr || out->try_push == nullptr) return;
    edits_->drain(
        [&](const QueuedEdit& edit) {
            const ParamEntry& entry = params_[edit.param];
            if (edit.kind == EditKind::Value) {
                clap_event_param_value_t event{};
                event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE,
                                0};
                event.param_id = entry.id;
                event.cookie = entry.param;
                event.note_id = -1;
                event.port_index = -1;
                event.channel = -1;
                event.key = -1;
                event.value = edit.value;
                return out->try_push(out, &event.header);
            }
            clap_event_param_gesture_t event{};
            const auto type = static_cast<std::uint16_t>(edit.kind == EditKind::Begin
                                                             ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                             : CLAP_EVENT_PARAM_GESTURE_END);
            event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
            event.param_id = entry.id;
            return out->try_push(out, &event.header);
        },
        [&](std::uint32_t index) { return host_value(*params_[index].param); });
}

bool Instance::save_state(const clap_ostream_t* stream) {
    if (!param_tree_) return false;
    const std::string framed =
        encode_clap_state(framework::save_state(*param_tree_, info_.version));
    return write_all(stream, {reinterpret_cast<const std::uint8_t*>(framed.data()), framed.size()});
}

bool Instance::load_state(const clap_istream_t* stream) {
    if (!param_tree_ || stream == nullptr) return false;
    // Read and checked in one pass over the stream, before anything changes; reading reports
    // its own failures to the log.
    const std::optional<StateRecord> record = read_clap_state(
        *param_tree_,
        [stream](void* buffer, std::uint64_t size) { return read_some(stream, buffer, size); });
    if (!record) return false;

    // Park the restore until the block running now has ended, so that block never sees
    // half of the old sound and half of the new one. The audio thread is never waited on
    // beyond that one call.
    if (!process_gate_.wait_for_running_call(MAX_WAIT_FOR_PROCESS))
        log::warn("framework::clap", "state load: the running block did not end; applying anyway");
    std::vector<double> before(params_.size());
    for (std::size_t i = 0; i < params_.size(); ++i) before[i] = host_value(*params_[i].param);
    record->apply(*param_tree_);
    notify_values_changed();
    bool changed = false;
    for (std::size_t i = 0; i < params_.size() && !changed; ++i)
        changed = host_value(*params_[i].param) != before[i];
    // The host hears of moved values from on_main_thread, once it answers the callback, and
    // from nowhere else: some hosts take a rescan during or soon after their own load for
    // the user editing, as they put back their own copy of the values after the state.
    // A host that never answers asked for the load itself and needs no news of it.
    if (changed) {
        rescan_pending_.store(true);
        request_callback();
    }
    return true;
}

void Instance::request_callback() const {
    if (host_ != nullptr && host_->request_callback != nullptr) host_->request_callback(host_);
}

void Instance::on_main_thread() {
    if (!rescan_pending_.exchange(false)) return;
    if (host_params_ != nullptr && host_params_->rescan != nullptr)
        host_params_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
}

void Instance::build_remote_pages() {
    remote_pages_.clear();
    const std::span<const RemoteControlsPage> declared = plugin_remote_controls();
    if (!declared.empty()) {
        for (const RemoteControlsPage& source : declared) {
            clap_remote_controls_page_t page{};
            copy_utf8(page.section_name, sizeof(page.section_name),
                      source.section ? source.section : "");
            copy_utf8(page.page_name, sizeof(page.page_name), source.name ? source.name : "");
            page.page_id = static_cast<clap_id>(remote_pages_.size());
            for (std::size_t i = 0; i < CONTROLS_PER_PAGE; ++i) {
                const char* text_id = source.param_ids[i];
                const params::ParamMapEntry* entry =
                    text_id ? params::find_entry(param_map_, text_id) : nullptr;
                page.param_ids[i] = entry ? params::clap_param_id(entry->id) : CLAP_INVALID_ID;
            }
            remote_pages_.push_back(page);
        }
        return;
    }
    // Otherwise: the automatable, visible parameters of each group, eight to a page, in map
    // order. Array elements that hold one parameter each ("Sliders 1", "Sliders 2", ...)
    // share one page group, so a host does not get a page per slider.
    auto on_page = [](const ParamEntry& entry) {
        return entry.param->is_automatable() && !entry.param->is_hidden();
    };
    std::vector<std::string> keys(params_.size());
    for (std::size_t i = 0; i < params_.size(); ++i) {
        if (!on_page(params_[i])) continue;
        keys[i] = params_[i].module;
        const std::size_t in_group = static_cast<std::size_t>(
            std::count_if(params_.begin(), params_.end(),
                          [&](const ParamEntry& e) { return on_page(e) && e.module == keys[i]; }));
        const std::size_t space = keys[i].find_last_of(' ');
        const bool numbered =
            space != std::string::npos && space + 1 < keys[i].size() &&
            keys[i].find_first_not_of("0123456789", space + 1) == std::string::npos;
        if (in_group == 1 && numbered) keys[i].erase(space);
    }
    std::vector<std::string> groups;
    for (std::size_t i = 0; i < params_.size(); ++i) {
        if (on_page(params_[i]) &&
            std::find(groups.begin(), groups.end(), keys[i]) == groups.end()) {
            groups.push_back(keys[i]);
        }
    }
    for (const std::string& group : groups) {
        std::size_t filled = CONTROLS_PER_PAGE;
        std::size_t pages_of_group = 0;
        for (std::size_t i = 0; i < params_.size(); ++i) {
            if (!on_page(params_[i]) || keys[i] != group) continue;
            if (filled == CONTROLS_PER_PAGE) {
                clap_remote_controls_page_t page{};
                std::string name =
                    group.empty() ? std::string(info_.name ? info_.name : "Main") : group;
                if (pages_of_group > 0) name.append(" ").append(std::to_string(pages_of_group + 1));
                copy_utf8(page.section_name, sizeof(page.section_name), top_level(group));
                copy_utf8(page.page_name, sizeof(page.page_name), name);
                page.page_id = static_cast<clap_id>(remote_pages_.size());
                std::fill(std::begin(page.param_ids), std::end(page.param_ids), CLAP_INVALID_ID);
                remote_pages_.push_back(page);
                filled = 0;
                ++pages_of_group;
            }
            remote_pages_.back().param_ids[filled++] = params_[i].id;
        }
    }
}

bool Instance::remote_page(std::uint32_t index, clap_remote_controls_page_t* page) const {
    if (page == nullptr || index >= remote_pages_.size()) return false;
    *page = remote_pages_[index];
    return true;
}

}  // namespace framework::clap
