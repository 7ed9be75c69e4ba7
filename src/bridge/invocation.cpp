/*
 * Builds the invocation's arguments lazily and guards its single reply. Every resolve and reject
 * goes through answer(), which takes the responder out before calling it, so only the first answer
 * reaches the page and any later one does nothing. Move assignment and the destructor reject a
 * request that is still unanswered.
 */
#include "bridge/invocation.hpp"

#include "base/json_text.hpp"
#include "base/utf8.hpp"
#include "bridge/json_args.hpp"

namespace quorvane::host {

Invocation::Invocation(std::string name, std::string body, Responder responder)
    : name_(std::move(name)), body_(std::move(body)), responder_(std::move(responder)) {}

Invocation::Invocation(std::string name, std::string json, BodyArgument large, Responder responder)
    : name_(std::move(name)),
      body_(std::move(json)),
      large_(std::move(large)),
      responder_(std::move(responder)) {}

Invocation& Invocation::operator=(Invocation&& other) noexcept {
  if (this != &other) {
    // An unanswered invocation that is overwritten is rejected first, so the page promise waiting
    // on it still settles.
    if (responder_) reject("request dropped");
    name_ = std::move(other.name_);
    body_ = std::move(other.body_);
    large_ = std::move(other.large_);
    parsed_ = other.parsed_;
    args_ = std::move(other.args_);
    // Leaving `other` without a responder keeps its destructor from rejecting the request that now
    // lives here.
    responder_ = std::exchange(other.responder_, nullptr);
  }
  return *this;
}

Invocation::~Invocation() {
  if (responder_) reject("request dropped");
}

nlohmann::json& Invocation::args() {
  if (!parsed_) {
    parsed_ = true;
    args_ = parse_arguments(body_);
    // The body can be hundreds of MiB and args_ now holds its value, so its memory is released at
    // once.
    std::string().swap(body_);
    if (!large_.key.empty()) {
      // Bytes that are not valid UTF-8 empty every argument, so each key reads as missing, as a
      // JSON body holding them would fail to parse.
      if (utf8::is_valid(large_.value)) {
        args_[large_.key] = std::move(large_.value);
      } else {
        args_ = nlohmann::json::object();
      }
      large_ = {};
    }
  }
  return args_;
}

void Invocation::resolve(const nlohmann::json& value) {
  answer(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Invocation::resolve_string(std::string text) {
  if (!utf8::is_valid(text)) text = utf8::lossy(text);
  answer(true, std::move(text), ReplyForm::text);
}

void Invocation::resolve_null() { answer(true, "null"); }

void Invocation::resolve_strings(const std::vector<std::string>& values) {
  answer(true, json_string_array(values));
}

std::string Invocation::as_json(std::string body, ReplyForm form) {
  if (form == ReplyForm::json) return body;
  return nlohmann::json(std::move(body))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Invocation::reject(std::string_view message) {
  answer(false,
         nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Invocation::answer(bool ok, std::string body, ReplyForm form) {
  if (!responder_) return;
  // The responder is cleared before it runs, so answered() is already true during the call and a
  // nested answer is ignored.
  auto responder = std::exchange(responder_, nullptr);
  responder(ok, std::move(body), form);
}

}  // namespace quorvane::host
