/*
 * Checks a reference-counted first-in, first-out queue whose reading cursor walks on while items
 * are removed, using a count of destroyed objects to show when the last reference goes.
 */
#include "src/util/DQueue.h"

#include "support/Values.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Tracked;

TEST(DQueue, FirstInFirstOutWithAWalkingCursor)
{
    int deaths = 0;
    DRef<DQueue> q = newRef<DQueue>();
    DObject* objects[3];
    for (DObject*& o : objects) {
        o = new Tracked(&deaths);
        q->push(o);
    }
    EXPECT_EQ(q->size(), 3);
    q->rewind();
    EXPECT_EQ(q->next().get(), objects[0]);
    EXPECT_EQ(q->pop().get(), objects[0]);  // the cursor's node stays valid
    // The reference returned by pop() was the last one, so the object died at the end of that
    // statement.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(q->next().get(), objects[1]);
    EXPECT_EQ(q->next().get(), objects[2]);
    EXPECT_EQ(q->next().get(), nullptr);

    EXPECT_EQ(q->pop().get(), objects[1]);
    EXPECT_EQ(q->pop().get(), objects[2]);
    EXPECT_TRUE(q->isEmpty());
    EXPECT_EQ(q->pop().get(), nullptr);
    q->push(new Tracked(&deaths));  // the tail starts over after emptying
    q->push(new Tracked(&deaths));
    EXPECT_EQ(q->size(), 2);
    q->clear();
    // Three popped objects plus the two that were still queued.
    EXPECT_EQ(deaths, 5);
    EXPECT_EQ(q->size(), 0);
}

TEST(DQueue, PopAtTheCursorMovesTheCursorOn)
{
    int deaths = 0;
    DRef<DQueue> q = newRef<DQueue>();
    DObject* a = new Tracked(&deaths);
    DObject* b = new Tracked(&deaths);
    q->push(a);
    q->push(b);
    q->rewind();
    // The cursor stands on a, the very node being removed, and must move to b.
    q->pop();
    EXPECT_EQ(q->next().get(), b);
    q.release();
    EXPECT_EQ(deaths, 2);
}

}  // namespace
