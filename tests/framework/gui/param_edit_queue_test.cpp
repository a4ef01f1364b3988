// The editor's edit queue on its own: order, a consumer that refuses part way, the room held
// for gesture ends, and values that found no room sent later at their latest.
#include <gtest/gtest.h>

#include <vector>

#include "gui_context.h"

namespace {

using framework::EditKind;
using framework::ParamEditQueue;
using framework::QueuedEdit;

struct Drained {
    std::vector<QueuedEdit> edits{};
    // Compared with the edits already collected, so each test step uses a fresh Drained to start
    // again from zero.
    std::size_t accept = SIZE_MAX;  // how many edits the consumer takes this time
};

// One pass over the queue. The first callback is the consumer, whose false leaves the edit queued;
// the second gives a parameter's value as it stands now, the same for whichever parameter is asked
// about, and is the source of values that found no room when pushed.
void drain(ParamEditQueue& queue, Drained& out, double current = 0.0) {
    queue.drain(
        [&](const QueuedEdit& edit) {
            if (out.edits.size() >= out.accept) return false;
            out.edits.push_back(edit);
            return true;
        },
        [&](std::uint32_t) { return current; });
}

// Four slots and two parameters: the begin, 0.1 and 0.2 fill three, and the open gesture holds the
// fourth. So 0.3 and a second begin are turned away, yet the end still fits.
TEST(ParamEditQueue, RefusedEditsStayQueuedAndNoRoomMeansTheLatestValueLater) {
    ParamEditQueue queue(4, 2);
    ASSERT_TRUE(queue.push_begin(0));
    EXPECT_TRUE(queue.push_value(0, 0.1));
    EXPECT_TRUE(queue.push_value(0, 0.2));
    EXPECT_FALSE(queue.push_value(0, 0.3)) << "the last slot is held for the end";
    EXPECT_FALSE(queue.push_begin(1)) << "no room for another gesture's end";
    EXPECT_FALSE(queue.push_end(1)) << "its end goes with it";
    EXPECT_TRUE(queue.push_end(0));

    Drained first{.accept = 2};
    drain(queue, first);
    ASSERT_EQ(first.edits.size(), 2u);
    EXPECT_EQ(first.edits[0].kind, EditKind::Begin);
    EXPECT_DOUBLE_EQ(first.edits[1].value, 0.1);
    EXPECT_TRUE(queue.has_pending());

    // The rest in order, then the parameter's value as it stands now.
    Drained second{.accept = 2};
    // The limit of two is used up by 0.2 and the end, so the late value has to wait for another
    // drain.
    drain(queue, second, 0.3);
    ASSERT_EQ(second.edits.size(), 2u);
    EXPECT_DOUBLE_EQ(second.edits[0].value, 0.2);
    EXPECT_EQ(second.edits[1].kind, EditKind::End);
    EXPECT_TRUE(queue.has_pending()) << "the value that found no room";

    Drained third;
    drain(queue, third, 0.3);
    ASSERT_EQ(third.edits.size(), 1u);
    EXPECT_EQ(third.edits[0].kind, EditKind::Value);
    EXPECT_EQ(third.edits[0].param, 0u);
    EXPECT_DOUBLE_EQ(third.edits[0].value, 0.3);
    EXPECT_FALSE(queue.has_pending());
}

TEST(ParamEditQueue, AValueThatFindsRoomAfterOneThatDidNotIsSentOnce) {
    ParamEditQueue queue(4, 1);
    ASSERT_TRUE(queue.push_begin(0));
    ASSERT_TRUE(queue.push_value(0, 0.1));
    ASSERT_TRUE(queue.push_value(0, 0.2));
    EXPECT_FALSE(queue.push_value(0, 0.3)) << "no room";
    Drained first{.accept = 2};
    drain(queue, first, 0.3);
    // Room again: the newer value is queued, then the end.
    ASSERT_TRUE(queue.push_value(0, 0.4));
    ASSERT_TRUE(queue.push_end(0));
    Drained rest;
    drain(queue, rest, 0.4);
    ASSERT_EQ(rest.edits.size(), 3u);
    EXPECT_DOUBLE_EQ(rest.edits[0].value, 0.2);
    EXPECT_DOUBLE_EQ(rest.edits[1].value, 0.4);
    EXPECT_EQ(rest.edits[2].kind, EditKind::End) << "0.4 told once, inside the gesture";
    EXPECT_FALSE(queue.has_pending());
}

TEST(ParamEditQueue, GesturesNeverNestAndUnknownParametersAreRefused) {
    ParamEditQueue queue(16, 1);
    EXPECT_TRUE(queue.push_begin(0));
    // Succeeds without queueing anything: the three accepted calls leave just one begin and one
    // end to drain.
    EXPECT_TRUE(queue.push_begin(0)) << "already begun";
    EXPECT_TRUE(queue.push_end(0));
    EXPECT_FALSE(queue.push_end(0)) << "ended twice";
    // With one parameter the only valid index is 0; the sixteen slots rule out lack of room as the
    // cause.
    EXPECT_FALSE(queue.push_begin(1));
    EXPECT_FALSE(queue.push_value(1, 0.5));
    Drained out;
    drain(queue, out);
    ASSERT_EQ(out.edits.size(), 2u);
    EXPECT_EQ(out.edits[0].kind, EditKind::Begin);
    EXPECT_EQ(out.edits[1].kind, EditKind::End);
}

TEST(ParamEditQueue, ARefusedLateValueIsKeptForTheNextDrain) {
    ParamEditQueue queue(2, 3);
    // No gesture is open, so no slot is held back and both take a value; 0.9 is the one left over.
    EXPECT_TRUE(queue.push_value(2, 0.1));
    EXPECT_TRUE(queue.push_value(2, 0.2));
    EXPECT_FALSE(queue.push_value(2, 0.9));
    Drained full{.accept = 2};
    // The consumer is full after the two queued edits, and the refusal must not clear the mark
    // that parameter 2 still owes a value.
    drain(queue, full, 0.9);
    EXPECT_EQ(full.edits.size(), 2u);
    EXPECT_TRUE(queue.has_pending());
    Drained late;
    drain(queue, late, 0.9);
    ASSERT_EQ(late.edits.size(), 1u);
    EXPECT_EQ(late.edits[0].param, 2u);
    EXPECT_DOUBLE_EQ(late.edits[0].value, 0.9);
}

}  // namespace
