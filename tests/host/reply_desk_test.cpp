// What the reply desk keeps for a page that does not claim its replies.

#include "bridge/gtk/reply_desk.hpp"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>

#include "gtk/gref.hpp"
#include "host_fixture.hpp"

namespace quorvane::host {
namespace {

constexpr size_t kKiB = 1024;
// The limit is 1 MiB per view, which is 1024 KiB.
constexpr size_t kLimit = 1024 * kKiB;

// Two views that are never shown: the desk only tells them apart. The
// fixture sees that both go with the test.
class ReplyDeskTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    for (auto* view : {&first_, &second_}) {
      *view = GRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new())));
    }
  }
  void TearDown() override {
    // Releasing the views before the fixture's TearDown lets the watch see them finalized.
    first_ = {};
    second_ = {};
    HostTest::TearDown();
  }

  ReplyDesk desk_{kLimit};
  GRef<WebKitWebView> first_, second_;
};

TEST_F(ReplyDeskTest, AReplyAloneWaitsWhateverItsSize) {
  // A view with nothing parked takes a reply of any size.
  EXPECT_TRUE(desk_.has_room(first_.get(), 8 * kLimit));
  desk_.park(first_.get(), std::string(2 * kLimit, 'a'));
  EXPECT_FALSE(desk_.has_room(first_.get(), 256 * kKiB)) << "beside one already over the limit";
}

TEST_F(ReplyDeskTest, MoreWaitOnlyWithinTheLimitPerView) {
  desk_.park(first_.get(), std::string(600 * kKiB, 'a'));
  // 600 KiB parked plus 424 KiB is 1024 KiB, which is the limit exactly.
  EXPECT_TRUE(desk_.has_room(first_.get(), 424 * kKiB)) << "up to the limit exactly";
  // 600 KiB plus 425 KiB is 1025 KiB, one KiB over the limit.
  EXPECT_FALSE(desk_.has_room(first_.get(), 425 * kKiB));
  EXPECT_TRUE(desk_.has_room(second_.get(), 1000 * kKiB)) << "another view's replies count apart";
}

TEST_F(ReplyDeskTest, AReplyHoldsItsRoomUntilItsLastSliceIsClaimed) {
  const std::string ticket = desk_.park(first_.get(), std::string(900 * kKiB, 'a'));
  ASSERT_TRUE(desk_.claim(first_.get(), ticket, 512 * kKiB).has_value());
  // All 900 KiB still count, so 900 plus 300 exceeds 1024.
  EXPECT_FALSE(desk_.has_room(first_.get(), 300 * kKiB)) << "half claimed, it still waits";
  const auto last = desk_.claim(first_.get(), ticket, 512 * kKiB);
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->last);
  // The last claim frees the reply's whole room.
  EXPECT_TRUE(desk_.has_room(first_.get(), 1000 * kKiB));
}

TEST_F(ReplyDeskTest, APageGoneTakesItsRepliesAndTheirRoom) {
  desk_.park(first_.get(), std::string(700 * kKiB, 'a'));
  desk_.park(second_.get(), std::string(700 * kKiB, 'b'));
  // Only the first view's parked replies are dropped, and the second view's 700 KiB still counts.
  desk_.drop_all(first_.get());
  EXPECT_TRUE(desk_.has_room(first_.get(), 1000 * kKiB));
  EXPECT_FALSE(desk_.has_room(second_.get(), 400 * kKiB));
}

}  // namespace
}  // namespace quorvane::host
