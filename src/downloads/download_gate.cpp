#include "downloads/download_gate.hpp"

namespace quorvane::host {

DownloadVerdict decide_download(std::string_view origin, std::string_view address,
                                UserActivation& activation, const PermissionAnswers& kept,
                                const PermissionAnswers& dismissed) {
  const auto answer = kept.find(origin, Feature::automatic_downloads);
  if (answer == Answer::granted) return DownloadVerdict::start;
  if (activation.take_download(address)) return DownloadVerdict::start;
  // Nobody to ask about a page without a web origin (a blank window).
  if (!is_web_origin(origin) || answer == Answer::denied ||
      dismissed.find(origin, Feature::automatic_downloads)) {
    return DownloadVerdict::refuse;
  }
  return DownloadVerdict::ask;
}

}  // namespace quorvane::host
