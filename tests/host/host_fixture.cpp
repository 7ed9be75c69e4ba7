#include "host_fixture.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace quorvane::host {
namespace {

// The watch of the test running now; none between tests.
EngineWatch* current_watch = nullptr;

// The engine types watched from their construction: each class's
// `constructed` is wrapped once, before any test, to add the new object to
// the current watch. A subclass made later inherits the wrapper.
struct Wrapped {
  GType type;
  void (*constructed)(GObject*);
};
std::vector<Wrapped> wrapped;

void watched_constructed(GObject* object) {
  for (GType type = G_OBJECT_TYPE(object); type; type = g_type_parent(type)) {
    for (const auto& w : wrapped) {
      if (w.type != type) continue;
      if (w.constructed) w.constructed(object);
      if (current_watch) current_watch->watch(object);
      return;
    }
  }
}

void watch_from_construction(GType type) {
  auto* klass = G_OBJECT_CLASS(g_type_class_ref(type));  // classes stay for the process
  wrapped.push_back({type, klass->constructed});
  klass->constructed = watched_constructed;
}

// A private X server for the whole run, and a private home: nothing of the
// machine's desktop or data is touched.
class HostEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    char folder[] = "/tmp/quorvane-host-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    home_ = folder;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      const std::string path = home_ + "/" + name;
      std::filesystem::create_directories(path);
      setenv(name, path.c_str(), 1);
    }
    setenv("HOME", home_.c_str(), 1);
    // No session bus: nothing (portals, notification servers) is started.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home_ + "/no-bus").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(start_xvfb());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "cannot open display " << display_;
    // The engine's default context lives as long as the process: made here,
    // it is not one a test made.
    webkit_web_context_get_default();
    for (const GType type :
         {WEBKIT_TYPE_WEB_VIEW, WEBKIT_TYPE_WEB_CONTEXT, WEBKIT_TYPE_USER_CONTENT_MANAGER,
          WEBKIT_TYPE_SETTINGS, WEBKIT_TYPE_CONTEXT_MENU}) {
      watch_from_construction(type);
    }
  }

  void TearDown() override {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

 private:
  void start_xvfb() {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    xvfb_ = fork();
    ASSERT_GE(xvfb_, 0);
    if (xvfb_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
      close(ends[0]);
      const std::string fd = std::to_string(ends[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    std::string number;
    char c;
    while (read(ends[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(ends[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (is it installed?)";
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
  }

  std::string home_;
  std::string display_;
  pid_t xvfb_ = -1;
};

[[maybe_unused]] const auto* const environment =
    testing::AddGlobalTestEnvironment(new HostEnvironment);

}  // namespace

double time_scale() {
  static const double scale = [] {
    const char* text = std::getenv("QUORVANE_TIME_SCALE");
    const double value = text ? std::strtod(text, nullptr) : 1.0;
    return value >= 1.0 ? value : 1.0;
  }();
  return scale;
}

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  struct Wait {
    const std::function<bool()>* done;
    std::chrono::steady_clock::time_point deadline;
  } wait{&done, std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::milliseconds>(limit * time_scale())};
  while (!done() && std::chrono::steady_clock::now() < wait.deadline) {
    const guint check = g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
          const auto& w = *static_cast<Wait*>(data);
          if ((*w.done)() || std::chrono::steady_clock::now() >= w.deadline) gtk_main_quit();
          return G_SOURCE_CONTINUE;
        },
        &wait);
    gtk_main();
    g_source_remove(check);
  }
  return done();
}

EngineWatch::~EngineWatch() {
  for (const auto& entry : alive_) g_object_weak_unref(entry.first, gone, this);
}

void EngineWatch::watch(gpointer object) {
  if (!object || alive_.contains(G_OBJECT(object))) return;
  alive_.emplace(G_OBJECT(object), G_OBJECT_TYPE_NAME(object));
  g_object_weak_ref(G_OBJECT(object), gone, this);
}

std::string EngineWatch::names() const {
  std::string text;
  for (const auto& entry : alive_) text += (text.empty() ? "" : ", ") + entry.second;
  return text;
}

void EngineWatch::gone(gpointer self, GObject* object) {
  static_cast<EngineWatch*>(self)->alive_.erase(object);
}

void HostTest::SetUp() { current_watch = &watch_; }

void HostTest::TearDown() {
  current_watch = nullptr;
  EXPECT_TRUE(run_until([this] { return watch_.empty(); }, 20s))
      << "still alive after the test: " << watch_.names();
}

HostTest::Unwatched::Unwatched() : kept(current_watch) { current_watch = nullptr; }
HostTest::Unwatched::~Unwatched() { current_watch = kept; }

}  // namespace quorvane::host
