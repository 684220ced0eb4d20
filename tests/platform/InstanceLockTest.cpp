// The previous-instance lock.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/InstanceLock.h"

// Takes locks by name within one private folder and checks who is refused while an earlier holder
// lives.
TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstEnds) {
    auto dir = (std::filesystem::temp_directory_path() / ("lock_test_" + std::to_string(::getpid()))).string();
    {
        platform::InstanceLock first("hiyabo", dir);
        ASSERT_TRUE(first.TryLock());
        platform::InstanceLock second("hiyabo", dir);
        EXPECT_FALSE(second.TryLock());
        // Another name in the same folder is free, so the two programs do not shut each other out.
        platform::InstanceLock other("tavo", dir);
        EXPECT_TRUE(other.TryLock());
    }
    // The block above has destroyed its holders, which is what releases the name.
    platform::InstanceLock again("hiyabo", dir);
    EXPECT_TRUE(again.TryLock());
    std::filesystem::remove_all(dir);
}
