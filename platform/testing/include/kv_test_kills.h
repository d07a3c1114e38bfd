// Saves killed at random moments, as a crash or a power cut would end them:
// a forked child saves in a loop and is killed (SIGKILL) somewhere inside one
// of its saves; the test checks what each kill left. Also the names a folder
// holds, for checking that nothing was left beside a file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvtest {

// The entries of folder, sorted ("." and ".." left out).
inline std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// After a kill: folder holds the file name alone, or beside it only hidden
// temporaries (the instant between linking a finished temporary into the
// folder and renaming it over the file) and the file's own journals (a
// database's, which its next opening takes back): the next save, nextSave,
// leaves the file alone. Counts the kills that left anything in *left.
inline void ExpectNothingLeftBeside(const std::string& folder, const std::string& name,
                                    const std::function<void()>& nextSave, int* left = nullptr,
                                    const std::vector<std::string>& journals = {})
{
    std::vector<std::string> names = NamesIn(folder);
    if (names != std::vector<std::string>{name}) {
        for (const std::string& n : names)
            if (n != name && std::find(journals.begin(), journals.end(), n) == journals.end())
                EXPECT_EQ(n.rfind('.', 0), 0u) << "neither a hidden temporary nor a journal: " << n;
        if (left) ++*left;
        nextSave();
        names = NamesIn(folder);
    }
    EXPECT_EQ(names, std::vector<std::string>{name});
}

// kills rounds. In each a forked child calls save(n) for n = 0, 1, 2, ...
// (it reports each finished save through a pipe) until it is killed: after
// its second finished save, at a random moment within the time one save took
// it. The parent then calls check(round) with the child gone. save runs in
// the child only and must not use the test's assertions; a child that ends
// any other way than by the kill fails the test.
inline void KillSavesAtRandom(int kills, const std::function<void(int n)>& save, const std::function<void(int)>& check,
                              unsigned seed = 2604)
{
    std::mt19937 random(seed);
    for (int round = 0; round < kills; ++round) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            for (int n = 0;; ++n) {
                save(n);
                const char done = 1;
                if (::write(pipe[1], &done, 1) != 1) ::_exit(2);
            }
        }
        ::close(pipe[1]);
        char done = 0;
        bool reported = ::read(pipe[0], &done, 1) == 1;
        const auto started = std::chrono::steady_clock::now();
        reported = reported && ::read(pipe[0], &done, 1) == 1;
        const auto took = std::chrono::steady_clock::now() - started;
        if (reported) {
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
            std::uniform_int_distribution<long long> within(0, std::max<long long>(micros, 1));
            std::this_thread::sleep_for(std::chrono::microseconds(within(random)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(pipe[0]);
        ASSERT_TRUE(reported) << "the saving child ended before its second save, round " << round;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;
        check(round);
        if (testing::Test::HasFatalFailure()) return;
    }
}

} // namespace kvtest
