// The names of temporary files in progress, as a signal or console handler on
// another thread removes them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "files/temporary_registry.h"

namespace tarnwell {
namespace {

std::atomic<int> pauses{0};
std::atomic<bool> removedLateName{false};

void Pause() {
    pauses.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Remove(const char* path) {
    if (std::strcmp(path, "late-name") == 0) removedLateName.store(true);
}

// The scenario, in a child process of its own: once removal has begun no
// writer may create a file again, and that state must not leak into the
// other tests of this program.
void RemovalWaitsForTheCreationUnderWay() {
    auto creation = std::make_unique<TemporaryCreation>();
    if (!creation->started()) std::exit(2);
    std::thread remover([] { ForEachTemporary(Remove, Pause); });
    for (int i = 0; i < 5000 && pauses.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (pauses.load() == 0) std::exit(3);  // the remover did not wait
    // The file was created on this thread before removal began; its name is
    // recorded only now.
    RegisterTemporary("late-name");
    creation.reset();
    remover.join();
    if (!removedLateName.load()) std::exit(4);
    if (TemporaryCreation().started()) std::exit(5);  // no creation may start once removal has begun
    std::exit(0);
}

// Regression: the handler ran on another thread while a writer had created
// its temporary file but not yet recorded the name, and the file stayed
// behind after the tool was stopped.
TEST(TemporaryRegistryDeathTest, RemovalWaitsForACreationUnderWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RemovalWaitsForTheCreationUnderWay(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnwell
