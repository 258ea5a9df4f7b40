// The safe save underneath both programs, where the command line cannot
// reach it on its own: sockets as targets, and new files removed when a
// signal ends the program in the middle of saving.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/SafeSave.h"
#include "base/SysUtils.h"
#include "support/Scratch.h"

namespace {

const std::string kText(49379, 'T');

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

// A descriptor that is a socket (standard output under some service
// managers): its /proc entry is a link to "socket:[N]", which no path
// follows, and opening it is refused; the descriptor itself takes the text.
TEST(SafeSave, WritesIntoADescriptorThatIsASocket) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::string received;
  std::thread reader([&] { received = ReadAll(pair[1]); });
  EXPECT_NO_THROW(SaveToFileSafely("/dev/fd/" + std::to_string(pair[0]),
                                   kText.data(), kText.size()));
  close(pair[0]);
  reader.join();
  close(pair[1]);
  EXPECT_EQ(received, kText);
}

TEST(SafeSave, WritesIntoAListeningSocket) {
  ScratchDir dir;
  const std::string path = dir / "panel.sock";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  std::string received;
  std::thread server([&] {
    const int connection = accept(listener, nullptr, nullptr);
    received = ReadAll(connection);
    close(connection);
  });
  EXPECT_NO_THROW(SaveToFileSafely(path, kText.data(), kText.size()));
  server.join();
  close(listener);
  EXPECT_EQ(received, kText);
}

// What InChild reports for a child ended by signal number.
std::string EndedBy(int signal_number) {
  return "child: ended with status " + std::to_string(signal_number);
}

TEST(SafeSave, SignalDuringASaveRemovesTheNewFile) {
  ScratchDir dir;
  WriteFile(dir / "out.txt", "old");
  EXPECT_EQ(InChild([&] {
              RemoveTemporaryFilesOnSignals();
              TNewFile file(dir / "out.txt");
              file.Write(kText);
              raise(SIGTERM);
            }),
            EndedBy(SIGTERM));
  EXPECT_EQ(ListDir(dir.Path()), "out.txt");
  EXPECT_EQ(ReadFile(dir / "out.txt"), "old");
}

TEST(SafeSave, SignalDuringABatchRemovesEveryNewFile) {
  ScratchDir dir;
  EXPECT_EQ(InChild([&] {
              RemoveTemporaryFilesOnSignals();
              TSafeSaveBatch batch;
              for (const char* name : {"a.txt", "b.txt", "c.txt"})
                batch.Add(dir / name, kText.data(), kText.size());
              raise(SIGINT);
            }),
            EndedBy(SIGINT));
  EXPECT_EQ(ListDir(dir.Path()), "");
}

// A file written piece by piece joins the batch only when finished: one
// left unfinished, by a failure or a signal, leaves nothing behind.
TEST(SafeSave, APieceByPieceFileJoinsTheBatchWhenFinished) {
  ScratchDir dir;
  WriteFile(dir / "a.txt", "old");
  {
    TSafeSaveBatch batch;
    TNewFile file(dir / "a.txt");
    for (int i = 0; i < 3; ++i) file.Write(kText);
    batch.Add(std::move(file));
    EXPECT_EQ(ReadFile(dir / "a.txt"), "old");
    EXPECT_TRUE(batch.Commit().empty());
  }
  EXPECT_EQ(ReadFile(dir / "a.txt"), kText + kText + kText);
  {
    TSafeSaveBatch batch;
    batch.Add(dir / "b.txt", kText.data(), kText.size());
    TNewFile unfinished(dir / "a.txt");
    unfinished.Write("new");
  }  // never committed
  EXPECT_EQ(ListDir(dir.Path()), "a.txt");
  EXPECT_EQ(ReadFile(dir / "a.txt"), kText + kText + kText);
  EXPECT_EQ(InChild([&] {
              RemoveTemporaryFilesOnSignals();
              TSafeSaveBatch batch;
              TNewFile file(dir / "c.txt");
              file.Write(kText);
              raise(SIGTERM);
            }),
            EndedBy(SIGTERM));
  EXPECT_EQ(ListDir(dir.Path()), "a.txt");
}

TEST(SafeSave, APieceByPieceFileThatCannotBeWrittenIsNamed) {
  ScratchDir dir;
  EXPECT_EQ(InChild([&] {
              LimitFileSize(100000);
              TNewFile file(dir / "big.txt");
              try {
                for (int i = 0; i < 3; ++i) file.Write(kText);
              } catch (const EWriteError& e) {
                throw std::runtime_error(e.FileName + ": " + e.Reason);
              }
            }),
            dir / "big.txt" + ": File too large");
  EXPECT_EQ(ListDir(dir.Path()), "");
}

// Threads saving and adding to a batch while the signal comes, on whichever
// thread it lands: what was moved into place is complete, nothing else is
// left.
TEST(SafeSave, SignalAmongThreadsLeavesOnlyCompleteFiles) {
  ScratchDir dir;
  EXPECT_EQ(InChild([&] {
              RemoveTemporaryFilesOnSignals();
              TSafeSaveBatch batch;
              // A batch's files are only ever complete once committed, which
              // this run never reaches: the signal waits for a few single
              // saves as well, however slowly the disk takes them.
              std::atomic<int> done{0}, saved{0};
              std::vector<std::thread> threads;
              for (int t = 0; t < 4; ++t)
                threads.emplace_back([&, t] {
                  for (int i = 0; i < 100000; ++i) {
                    const std::string name = dir / (std::to_string(t) + "-" +
                                                    std::to_string(i) + ".txt");
                    if (t % 2) {
                      batch.Add(name, kText.data(), kText.size());
                    } else {
                      SaveToFileSafely(name, kText.data(), kText.size());
                      ++saved;
                    }
                    ++done;
                  }
                });
              while (done < 200 || saved < 2) std::this_thread::yield();
              kill(getpid(), SIGTERM);
              for (std::thread& t : threads) t.join();  // never reached
            }),
            EndedBy(SIGTERM));
  int complete = 0;
  for (std::string rest = ListDir(dir.Path()); !rest.empty();) {
    const auto space = rest.find(' ');
    const std::string name = rest.substr(0, space);
    rest = space == std::string::npos ? "" : rest.substr(space + 1);
    EXPECT_NE(name.front(), '.') << "left behind: " << name;
    EXPECT_EQ(ReadFile(dir / name), kText) << name;
    ++complete;
  }
  EXPECT_GT(complete, 0);
}

TEST(SafeSave, AnIgnoredSignalStaysIgnored) {
  ScratchDir dir;
  EXPECT_EQ(InChild([&] {
              signal(SIGHUP, SIG_IGN);
              RemoveTemporaryFilesOnSignals();
              TNewFile file(dir / "out.txt");
              file.Write(kText);
              raise(SIGHUP);
              file.Commit();
            }),
            "");
  EXPECT_EQ(ReadFile(dir / "out.txt"), kText);
}

// The new file is the object's: committed it replaces the target, and
// dropped at any point before, or after a failed write, it leaves the
// target and the folder as they were; moving the object moves the file.
TEST(SafeSave, ANewFileIsCommittedOrDiscardedByItsOwner) {
  ScratchDir dir;
  WriteFile(dir / "out.txt", "old");
  {
    TNewFile file(dir / "out.txt");
    file.Write(kText);
  }
  EXPECT_EQ(ListDir(dir.Path()), "out.txt");
  EXPECT_EQ(ReadFile(dir / "out.txt"), "old");
  {
    TNewFile first(dir / "out.txt");
    first.Write("new ");
    TNewFile second(std::move(first));
    second.Write("text");
    EXPECT_EQ(ReadFile(dir / "out.txt"), "old");
    second.Commit();
  }
  EXPECT_EQ(ListDir(dir.Path()), "out.txt");
  EXPECT_EQ(ReadFile(dir / "out.txt"), "new text");
  EXPECT_EQ(InChild([&] {
              LimitFileSize(100000);
              TNewFile file(dir / "out.txt");
              try {
                for (int i = 0; i < 3; ++i) file.Write(kText);
              } catch (const EWriteError&) {
              }
            }),
            "");
  EXPECT_EQ(ListDir(dir.Path()), "out.txt");
  EXPECT_EQ(ReadFile(dir / "out.txt"), "new text");
  // A name that cannot be a new file is refused by the constructor.
  try {
    TNewFile file(dir.Path());
    ADD_FAILURE() << "a folder taken as a new file";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.FileName, dir.Path());
    EXPECT_EQ(e.Reason, "Is a directory");
  }
}

}  // namespace
