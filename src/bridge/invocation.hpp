#pragma once
// One command request from page script: a name, its JSON arguments (parsed
// only when a handler asks for them) and a reply channel that answers exactly
// once. Move-only; an invocation destroyed unanswered replies with an error, so
// no page promise is left pending.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host {

// How a reply's text is written: JSON text, or the success value itself when
// it is a string (valid UTF-8), so that a large text is neither escaped here
// nor parsed again in the page.
enum class ReplyForm { json, text };

// A string argument that came as its own UTF-8 bytes beside the JSON of the
// others: a large file's content is then neither escaped in the page nor
// unescaped and copied here.
struct BodyArgument {
  std::string key;
  std::string value;
};

class Invocation {
 public:
  // ok == true: `body` is the success value, as JSON text or (form text) as
  // the string itself. ok == false: `body` is the error value, always a JSON
  // string.
  using Responder = std::function<void(bool ok, std::string body, ReplyForm form)>;

  // The reply as JSON text whatever its form, for responders that need JSON.
  static std::string as_json(std::string body, ReplyForm form);

  // `body` is the arguments' JSON text, parsed only when a handler reads args().
  Invocation(std::string name, std::string body, Responder responder);
  // `json` holds the other arguments; `large.value` becomes the string under
  // `large.key`. Bytes that are not valid UTF-8 make the arguments unreadable,
  // as a JSON body with them would be.
  Invocation(std::string name, std::string json, BodyArgument large, Responder responder);
  Invocation(Invocation&&) noexcept = default;
  Invocation& operator=(Invocation&&) noexcept;
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;
  ~Invocation();

  std::string_view name() const { return name_; }

  // The arguments object; anything that is not a JSON object reads as no
  // arguments at all (every key missing).
  nlohmann::json& args();

  void resolve(const nlohmann::json& value);
  // A string success value; text that is not valid UTF-8 goes out with
  // U+FFFD in place of each bad sequence, as resolve() writes it.
  void resolve_string(std::string text);
  void resolve_null();
  // A list of strings, written straight as JSON text (a listing of a large
  // folder is one such list).
  void resolve_strings(const std::vector<std::string>& values);
  void reject(std::string_view message);

  bool answered() const { return !responder_; }

 private:
  void answer(bool ok, std::string body, ReplyForm form = ReplyForm::json);

  std::string name_;
  std::string body_;
  BodyArgument large_;
  bool parsed_ = false;
  nlohmann::json args_;
  Responder responder_;
};

}  // namespace quorvane::host
