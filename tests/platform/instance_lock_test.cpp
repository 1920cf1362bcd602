// The one-copy-per-data-folder lock on a real lock file: held once, refused to a second holder
// (even in this process), released when its holder ends; a lock file that cannot be made says why.
#include <gtest/gtest.h>

#include "platform/instance_lock.h"
#include "support/temp_dir.h"

TEST(InstanceLock, OneHolderAtATimeAndReleasedAtItsEnd) {
    TempDir dir;
    const std::string file = (dir / "logbook.lock").string();
    std::string why;
    {
        InstanceLock first = InstanceLock::try_acquire(file, &why);
        ASSERT_TRUE(first.held()) << why;
        InstanceLock second = InstanceLock::try_acquire(file, &why);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(why, "");  // refused, not failed
        InstanceLock moved = std::move(first);
        EXPECT_TRUE(moved.held());
        EXPECT_FALSE(InstanceLock::try_acquire(file).held());
    }
    EXPECT_TRUE(InstanceLock::try_acquire(file).held());
    InstanceLock none = InstanceLock::try_acquire((dir / "missing" / "logbook.lock").string(), &why);
    EXPECT_FALSE(none.held());
    EXPECT_NE(why.find("missing"), std::string::npos) << why;
}
