#pragma once
// The clipboard as widgets see it (text inputs copy, cut and paste).

#include <optional>
#include <string>

namespace toolkit {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    [[nodiscard]] virtual std::optional<std::string> read() = 0;
    virtual void write(std::string text) = 0;
};

// A clipboard that lives in memory; the headless runtime and tests use it.
class MemoryClipboard final : public Clipboard {
  public:
    std::optional<std::string> read() override { return text_; }
    void write(std::string text) override { text_ = std::move(text); }

  private:
    std::optional<std::string> text_;
};

}  // namespace toolkit
