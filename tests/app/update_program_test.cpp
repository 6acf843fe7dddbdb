#include "app/update_program.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "app/control_names.h"
#include "app/settings.h"
#include "app/window_layout.h"
#include "foundation/base64.h"
#include "platform/ui/window.h"
#include "tests/support/adopted_processes.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/signing_key.h"
#include "tests/support/temp_dir.h"

namespace app {

void PrintTo(UpdateSignature result, std::ostream* out) {
  constexpr const char* kNames[] = {"kGood", "kKeyUnusable", "kMalformed", "kWrong"};
  *out << kNames[static_cast<int>(result)];
}

namespace {

namespace fs = std::filesystem;
using testsupport::SigningKey;
using Point = std::array<unsigned char, 32>;

std::string Text(const unsigned char* bytes, size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), size);
}
std::string Text(const Point& point) {
  return Text(point.data(), point.size());
}
std::string Base64(const Point& point) {
  return foundation::Base64Encode(Text(point));
}

Point Add(const Point& a, const Point& b) {
  Point sum{};
  EXPECT_EQ(crypto_core_ed25519_add(sum.data(), a.data(), b.data()), 0);
  return sum;
}

constexpr Point kIdentity = {1};

// The eight points of small order, as multiples of a point of order 8.
std::vector<Point> SmallOrderPoints() {
  const Point order8 = {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
                        0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
                        0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05};
  std::vector<Point> points{order8};
  while (points.back() != kIdentity && points.size() <= 8)
    points.push_back(Add(points.back(), order8));
  EXPECT_EQ(points.size(), 8u);  // all distinct: the point is of order 8
  return points;
}

// The encoding of a y for which the curve has no x.
Point OffCurvePoint() {
  Point y{};
  for (y[0] = 2; y[0] < 255; ++y[0]) {
    Point sum{};
    if (crypto_core_ed25519_add(sum.data(), y.data(), y.data()) != 0) return y;
  }
  ADD_FAILURE() << "every y tried is on the curve";
  return y;
}

// S + L, the same scalar unreduced: a verifier that does not insist on S < L
// takes it.
std::string WithUnreducedS(std::string signature) {
  static constexpr Point kOrder = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                   0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                   0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  unsigned carry = 0;
  for (size_t i = 0; i < kOrder.size(); ++i) {
    const unsigned sum = static_cast<unsigned char>(signature[32 + i]) + kOrder[i] + carry;
    signature[32 + i] = static_cast<char>(sum & 0xff);
    carry = sum >> 8;
  }
  EXPECT_EQ(carry, 0u);
  return signature;
}

// A key pair whose secret scalar is known, to forge what a lax verifier takes.
struct ScalarKey {
  ScalarKey() {
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
    EXPECT_EQ(crypto_sign_keypair(publicKey.data(), secret.data()), 0);
    std::array<unsigned char, crypto_hash_sha512_BYTES> hash{};
    crypto_hash_sha512(hash.data(), secret.data(), crypto_sign_SEEDBYTES);
    hash[0] &= 248;
    hash[31] &= 127;
    hash[31] |= 64;
    std::fill(hash.begin() + 32, hash.end(), 0);
    crypto_core_ed25519_scalar_reduce(scalar.data(), hash.data());
  }

  // R = identity and S = k·a, so [S]B = R + [k]A holds: it verifies unless
  // R's small order is refused.
  std::string ForgeWithIdentityR(std::string_view message) const {
    crypto_hash_sha512_state state;
    std::array<unsigned char, crypto_hash_sha512_BYTES> k{};
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, kIdentity.data(), kIdentity.size());
    crypto_hash_sha512_update(&state, publicKey.data(), publicKey.size());
    crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                              message.size());
    crypto_hash_sha512_final(&state, k.data());
    Point reducedK{}, s{}, sB{}, kA{};
    crypto_core_ed25519_scalar_reduce(reducedK.data(), k.data());
    crypto_core_ed25519_scalar_mul(s.data(), reducedK.data(), scalar.data());
    EXPECT_EQ(crypto_scalarmult_ed25519_base_noclamp(sB.data(), s.data()), 0);
    EXPECT_EQ(crypto_scalarmult_ed25519_noclamp(kA.data(), reducedK.data(), publicKey.data()), 0);
    EXPECT_EQ(sB, kA);
    return Text(kIdentity) + Text(s);
  }

  Point publicKey{};
  Point scalar{};
};

struct Row {
  std::string name;
  std::string key;
  std::string signature;
  UpdateSignature expected;
};

// Keys and signatures for `bytes`: the maker's, wrong ones, and the weak and
// malformed ones that let forgeries through a lax verifier.
std::vector<Row> KeysAndSignatures(const SigningKey& maker, std::string_view bytes) {
  EXPECT_GE(sodium_init(), 0);
  const std::string good = maker.Sign(bytes);
  const std::string key = maker.PublicKeyBase64();
  const std::string zeros(64, '\0');
  const ScalarKey known;
  SigningKey stranger;
  std::string flippedS = good;
  flippedS[40] ^= 1;
  const std::string identityForgery = Text(kIdentity) + std::string(32, '\0');

  std::vector<Row> rows = {
      {"Good", key, good, UpdateSignature::kGood},
      {"GoodUnderTheDerKey", maker.PublicKeyDerBase64(), good, UpdateSignature::kGood},
      {"OverOtherBytes", key, maker.Sign(std::string(bytes) + "x"), UpdateSignature::kWrong},
      {"FlippedBitOfS", key, flippedS, UpdateSignature::kWrong},
      {"ByAnotherKey", stranger.PublicKeyBase64(), good, UpdateSignature::kWrong},
      {"UnreducedS", key, WithUnreducedS(good), UpdateSignature::kMalformed},
      {"SmallOrderR", foundation::Base64Encode(Text(known.publicKey)),
       known.ForgeWithIdentityR(bytes), UpdateSignature::kMalformed},
      {"ZeroSignature", key, zeros, UpdateSignature::kMalformed},
      {"ShortSignature", key, good.substr(1), UpdateSignature::kMalformed},
      {"NoSignature", key, "", UpdateSignature::kMalformed},
      {"ErrorPageAsSignature", key, "<html>404 Not Found</html>", UpdateSignature::kMalformed},
      {"ZeroKeyAndZeroSignature", Base64(Point{}), zeros, UpdateSignature::kKeyUnusable},
      {"IdentityKey", Base64(kIdentity), identityForgery, UpdateSignature::kKeyUnusable},
      {"OffCurveKey", Base64(OffCurvePoint()), zeros, UpdateSignature::kKeyUnusable},
      {"KeyWithASmallOrderPart", Base64(Add(known.publicKey, SmallOrderPoints()[0])),
       known.ForgeWithIdentityR(bytes), UpdateSignature::kKeyUnusable},
      {"EmptyKey", "", good, UpdateSignature::kKeyUnusable},
      {"KeyNotBase64", "not base64 at all!", good, UpdateSignature::kKeyUnusable},
      {"KeyOf31Bytes", foundation::Base64Encode(std::string(31, '\x11')), good,
       UpdateSignature::kKeyUnusable},
  };
  const std::vector<Point> smallOrder = SmallOrderPoints();
  for (size_t i = 0; i < smallOrder.size(); ++i)
    rows.push_back({"SmallOrderKey" + std::to_string(i + 1), Base64(smallOrder[i]),
                    Text(smallOrder[i]) + std::string(32, '\0'), UpdateSignature::kKeyUnusable});
  // Other spellings of the identity and of the point of order 4 (y = p + 1,
  // y = p, x = -0).
  Point yIsPPlus1{}, yIsP{}, negativeZeroX = kIdentity;
  yIsPPlus1.fill(0xff);
  yIsPPlus1[0] = 0xee;
  yIsPPlus1[31] = 0x7f;
  yIsP = yIsPPlus1;
  yIsP[0] = 0xed;
  negativeZeroX[31] = 0x80;
  for (const Point& point : {yIsPPlus1, yIsP, negativeZeroX})
    rows.push_back({"NonCanonicalSmallOrderKey", Base64(point), Text(point) + std::string(32, '\0'),
                    UpdateSignature::kKeyUnusable});
  return rows;
}

TEST(UpdateSignature, OnlyTheMakersWellFormedSignatureUnderAUsableKeyVerifies) {
  SigningKey maker;
  ASSERT_FALSE(maker.PublicKeyBase64().empty());
  const std::string bytes = "update program bytes";
  for (const Row& row : KeysAndSignatures(maker, bytes))
    EXPECT_EQ(CheckUpdateSignature(bytes, row.signature, row.key), row.expected) << row.name;
}

// What the log says for each refusal of a row: a key not set is told apart
// from one that is set but unusable, with where to set it.
std::string WhyInTheLog(const Row& row) {
  if (row.key.empty()) return "没有设置更新公钥";
  constexpr const char* kWhy[] = {"?", "更新公钥不可用", "签名格式不正确", "签名不符"};
  return kWhy[static_cast<int>(row.expected)];
}

// Makes close_range fail (EINVAL) on this thread and every process it starts
// from now on; with `alsoFolderOpens`, every opening of a folder too
// (EACCES), so that the open descriptors cannot be listed either. False when
// the filter could not be set.
bool RefuseCloseRange(bool alsoFolderOpens) {
#if defined(__x86_64__)
  constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  const uint32_t folderFlag = alsoFolderOpens ? O_DIRECTORY : 0;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, folderFlag, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

class UpdateStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::create_directory(programFolder_));
    setenv("QVK_ARGV_RECORD", record_.c_str(), 1);
    setenv("QVK_SELF_RECORD", self_.c_str(), 1);
    program_ = testsupport::ReadWholeFile(QVK_ARGV_RECORDER);
    ASSERT_FALSE(program_.empty());
    window_ =
        std::make_unique<platform::ui::Window>(MainWindowSpec(), MainWindowControls(gSettings));
  }
  void TearDown() override {
    fs::remove_all(top_.Path().string() + ".checked");
    window_.reset();
    SetUpdateStartSeam({});
    unsetenv("QVK_ARGV_RECORD");
    unsetenv("QVK_SELF_RECORD");
  }

  void PlaceUpdate(std::string_view bytes, std::string_view signature) {
    ASSERT_TRUE(WriteFile(programFolder_ / "update.exe", bytes));
    ASSERT_TRUE(WriteFile(programFolder_ / "update.exe.sig", signature));
  }
  static bool WriteFile(const fs::path& file, std::string_view bytes) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written && chmod(file.c_str(), 0755) == 0;
  }
  bool Start(std::string_view key) { return StartVerifiedUpdate(program_path(), key, "Quorvik"); }
  std::string program_path() const { return (programFolder_ / "update.exe").string(); }

  // The started program's arguments, once it has written them all.
  std::string WaitForRecord() {
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < due) {
      const std::string text = testsupport::ReadWholeFile(record_);
      if (text.ends_with("\nQuorvik\n")) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return testsupport::ReadWholeFile(record_);
  }
  std::string Log() const { return window_->Text(kLogBox); }

  // Starts the update from a forked process that stands for the program run
  // from a terminal: it leads a process group of its own, its standard
  // output and error are a pipe that only it reads, it ignores SIGTERM and
  // blocks SIGUSR1. Once the start has returned and `whileItRuns` (given
  // whether the update started) has, its group gets SIGHUP and SIGINT, as at
  // a closed terminal and a Ctrl-C, and it is gone, the pipe's reader with
  // it. Whether the update was started; nothing when the process gave no
  // answer.
  std::optional<bool> StartFromAProgramThatThenEnds(
      const std::function<void(bool started)>& whileItRuns = {}) {
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t program = fork();
    if (program == 0) {
      setpgid(0, 0);
      int output[2];
      if (pipe(output) != 0 || dup2(output[1], 1) < 0 || dup2(output[1], 2) < 0) _exit(2);
      close(output[1]);
      signal(SIGTERM, SIG_IGN);
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, SIGUSR1);
      sigprocmask(SIG_BLOCK, &blocked, nullptr);
      const char started = Start(maker_.PublicKeyBase64()) ? 1 : 0;
      if (write(told[1], &started, 1) != 1) _exit(2);
      for (;;) pause();
    }
    close(told[1]);
    if (program < 0) {
      close(told[0]);
      return std::nullopt;
    }
    setpgid(program, program);  // whichever of the two comes first
    char started = 0;
    pollfd answer{told[0], POLLIN, 0};
    const bool answered = poll(&answer, 1, 60000) == 1 && read(told[0], &started, 1) == 1;
    close(told[0]);
    if (answered && whileItRuns) whileItRuns(started == 1);
    kill(-program, SIGHUP);
    kill(-program, SIGINT);
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    if (!answered) return std::nullopt;
    return started == 1;
  }
  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }

  testsupport::TempDir top_{"qvk-update"};
  fs::path programFolder_ = top_.Path() / "program";
  testsupport::TempDir records_{"qvk-update-record"};
  std::string record_ = records_.Sub("argv");
  std::string self_ = records_.Sub("self");
  std::string program_;
  SigningKey maker_;
  std::unique_ptr<platform::ui::Window> window_;
};

TEST_F(UpdateStart, StartsTheVerifiedBytesWithTheirPathAndTheProductNameAndLeavesNothing) {
  PlaceUpdate(program_, maker_.Sign(program_));
  ASSERT_TRUE(Start(maker_.PublicKeyBase64())) << Log();
  EXPECT_EQ(WaitForRecord(), program_path() + "\nQuorvik\n");
  EXPECT_TRUE(testsupport::ReadWholeFile(self_) == program_);
  EXPECT_EQ(Names(programFolder_), (std::set<std::string>{"update.exe", "update.exe.sig"}));
  EXPECT_EQ(Names(top_.Path()), std::set<std::string>{"program"});
}

TEST_F(UpdateStart, RunsTheCheckedBytesWhenFilesAndFoldersAreSwappedAfterTheCheck) {
  PlaceUpdate(program_, maker_.Sign(program_));
  // Another program that records itself the same way: its bytes tell it apart.
  const std::string intruder = program_ + "intruder";
  const fs::path checked = top_.Path() / "program.checked";
  SetUpdateStartSeam([&] {
    fs::rename(programFolder_, checked);
    ASSERT_TRUE(WriteFile(checked / "update.exe", intruder));
    ASSERT_TRUE(WriteFile(checked / "update.exe.sig", std::string(64, '\0')));
    fs::create_directory(programFolder_);
    ASSERT_TRUE(WriteFile(programFolder_ / "update.exe", intruder));
    fs::rename(top_.Path(), top_.Path().string() + ".checked");
    fs::create_directory(top_.Path());
    fs::create_directory(programFolder_);
    ASSERT_TRUE(WriteFile(programFolder_ / "update.exe", intruder));
  });
  ASSERT_TRUE(Start(maker_.PublicKeyBase64())) << Log();
  EXPECT_EQ(WaitForRecord(), program_path() + "\nQuorvik\n");
  EXPECT_TRUE(testsupport::ReadWholeFile(self_) == program_);
  // Nothing but what the swap left.
  const fs::path moved = top_.Path().string() + ".checked";
  EXPECT_EQ(Names(moved), (std::set<std::string>{"program", "program.checked"}));
  EXPECT_EQ(Names(moved / "program"), std::set<std::string>{"update.exe"});
  EXPECT_EQ(Names(top_.Path()), std::set<std::string>{"program"});
}

TEST_F(UpdateStart, AScriptRunsFromTheCheckedBytesToo) {
  // The shell reads the script through the name it is given for it.
  const std::string script =
      "#!/bin/sh\ncat \"$0\" > \"$QVK_SELF_RECORD\"\n"
      "printf '%s\\n' \"$0\" \"$1\" > \"$QVK_ARGV_RECORD\"\n";
  PlaceUpdate(script, maker_.Sign(script));
  ASSERT_TRUE(Start(maker_.PublicKeyBase64())) << Log();
  EXPECT_TRUE(WaitForRecord().ends_with("\nQuorvik\n"));
  EXPECT_EQ(testsupport::ReadWholeFile(self_), script);
  EXPECT_EQ(Names(programFolder_), (std::set<std::string>{"update.exe", "update.exe.sig"}));
}

// What the update finds at each descriptor: /dev/null for its standard
// streams, its own sealed bytes at 3, and nothing else.
constexpr char kOnlyItsOwnDescriptors[] =
    "0 /dev/null\n1 /dev/null\n2 /dev/null\n3 /memfd:update.exe (deleted)\n";

// Nothing of ours reaches the update program, though the program holds
// files, sockets and pipes without close-on-exec, as libraries leave theirs,
// not even our standard streams: whatever they lead to may end before it.
TEST_F(UpdateStart, TheUpdateGetsItsOwnBytesAndNothingOfOurs) {
  const testsupport::OpenDescriptors ours(records_.Sub("a file of ours"));
  ASSERT_TRUE(ours.Opened());
  const std::string fds = records_.Sub("fds");
  setenv("QVK_FD_RECORD", fds.c_str(), 1);
  PlaceUpdate(program_, maker_.Sign(program_));
  const bool started = Start(maker_.PublicKeyBase64());
  const std::string record = WaitForRecord();
  unsetenv("QVK_FD_RECORD");
  ASSERT_TRUE(started) << Log();
  EXPECT_EQ(record, program_path() + "\nQuorvik\n");
  EXPECT_EQ(testsupport::ReadWholeFile(fds), kOnlyItsOwnDescriptors);
}

// A signed update that notes how it began (its process id, blocked and
// ignored signals), waits for "go", writes to its standard output and error,
// and notes its end. Each note is whole once it is there.
constexpr char kUpdateThatRunsOn[] =
    "#!/bin/sh\n"
    "r=\"$QVK_UPDATE_RECORDS\"\n"
    "note() { cat > \"$r/$1.part\" && mv \"$r/$1.part\" \"$r/$1\"; }\n"
    "{ echo $$; grep -E '^Sig(Blk|Ign):' /proc/$$/status; } | note begun\n"
    "n=0\n"
    "while [ ! -e \"$r/go\" ] && [ $n -lt 3000 ]; do sleep 0.02; n=$((n + 1)); done\n"
    "echo 'a line after the program ended'\n"
    "echo 'an error line after the program ended' >&2\n"
    "echo finished | note finished\n";

// A set of signals as /proc/PID/status shows it on the line `name`.
uint64_t SignalSet(const std::string& status, const std::string& name) {
  const size_t at = status.find(name + ":\t");
  return at == std::string::npos ? ~0ULL
                                 : std::stoull(status.substr(at + name.size() + 2), nullptr, 16);
}

// The C library's own signals below SIGRTMIN, which no program may use:
// glibc's process start leaves them ignored in whatever it starts.
uint64_t LibcsOwnSignals() {
  uint64_t set = 0;
  for (int signal = 32; signal < SIGRTMIN; ++signal) set |= 1ULL << (signal - 1);
  return set;
}

// Waits up to a minute for a file that another process writes.
bool WaitForFile(const fs::path& file) {
  const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(file) && std::chrono::steady_clock::now() < due)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(file);
}

// From a program run from a terminal, its output into a pipe (`quorvik | tee
// log`): Ctrl-C, the terminal closed, the pipe's reader gone. The update
// runs to its end, in a session of its own, with default signals.
TEST_F(UpdateStart, TheUpdateRunsToItsEndWhateverEndsTheProgram) {
  const testsupport::AdoptedProcesses processes;
  PlaceUpdate(kUpdateThatRunsOn, maker_.Sign(kUpdateThatRunsOn));
  setenv("QVK_UPDATE_RECORDS", records_.Path().c_str(), 1);
  const std::optional<bool> started = StartFromAProgramThatThenEnds();
  unsetenv("QVK_UPDATE_RECORDS");
  ASSERT_EQ(started, true);

  ASSERT_TRUE(WaitForFile(records_.Path() / "begun"));
  ASSERT_TRUE(records_.WriteFile("go", ""));
  EXPECT_TRUE(WaitForFile(records_.Path() / "finished")) << "the update was ended half-way";
  const std::string begun = testsupport::ReadWholeFile(records_.Path() / "begun");
  const pid_t update = std::atoi(begun.c_str());
  EXPECT_EQ(SignalSet(begun, "SigBlk"), 0u) << begun;
  EXPECT_EQ(SignalSet(begun, "SigIgn") & ~LibcsOwnSignals(), 0u) << begun;
  ASSERT_GT(update, 0);
  EXPECT_EQ(getsid(update), update);
  // It came to us when the program ended.
  int status = -1;
  for (int i = 0; i < 3000 && waitpid(update, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

// Whether a filter can refuse close_range here, tried in a child of its own
// (a filter stays with its process).
bool CanRefuseCloseRange() {
  const pid_t child = fork();
  if (child == 0)
    _exit(RefuseCloseRange(false) && syscall(SYS_close_range, 1000, 1001, 0) != 0 ? 0 : 1);
  int status = -1;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Where close_range fails (kernels before 5.11, filters that refuse it), the
// rest is closed another way; where that fails too, nothing starts.
struct WithoutCloseRange {
  const char* name;
  bool alsoFolderOpens;  // the open descriptors cannot be listed either
};

void PrintTo(const WithoutCloseRange& c, std::ostream* out) {
  *out << c.name;
}

class UpdateStartWithoutCloseRange : public UpdateStart,
                                     public ::testing::WithParamInterface<WithoutCloseRange> {};

TEST_P(UpdateStartWithoutCloseRange, NothingOfOursReachesTheUpdateOrItDoesNotStart) {
  if (!CanRefuseCloseRange()) GTEST_SKIP() << "no seccomp filter can be set here";
  const testsupport::AdoptedProcesses processes;
  const testsupport::OpenDescriptors ours(records_.Sub("a file of ours"));
  ASSERT_TRUE(ours.Opened());
  PlaceUpdate(program_, maker_.Sign(program_));
  // Set right before the start, in the program's process only.
  SetUpdateStartSeam([folders = GetParam().alsoFolderOpens] {
    if (!RefuseCloseRange(folders)) _exit(3);
  });
  const std::string fds = records_.Sub("fds");
  setenv("QVK_FD_RECORD", fds.c_str(), 1);
  // The update's record is awaited before the program ends: only the
  // descriptors are at stake here.
  std::string record;
  const std::optional<bool> started = StartFromAProgramThatThenEnds([&](bool started) {
    if (started) record = WaitForRecord();
  });
  unsetenv("QVK_FD_RECORD");
  ASSERT_TRUE(started.has_value()) << "the program gave no answer";
  if (*started) {
    EXPECT_EQ(record, program_path() + "\nQuorvik\n");
    EXPECT_EQ(testsupport::ReadWholeFile(fds), kOnlyItsOwnDescriptors);
  } else {
    EXPECT_TRUE(GetParam().alsoFolderOpens) << "closing the rest another way failed";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(fds));
  }
}

INSTANTIATE_TEST_SUITE_P(UpdateStart, UpdateStartWithoutCloseRange,
                         ::testing::Values(WithoutCloseRange{"CloseRangeRefused", false},
                                           WithoutCloseRange{"CloseRangeRefusedAndNoFolderOpens",
                                                             true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateStart, ASignedFileThatCannotRunFailsToStartAndLeavesNothing) {
  const std::string notAProgram = "plain text, signed but no program";
  PlaceUpdate(notAProgram, maker_.Sign(notAProgram));
  EXPECT_FALSE(Start(maker_.PublicKeyBase64()));
  EXPECT_NE(Log().find("更新程序启动失败"), std::string::npos) << Log();
  EXPECT_EQ(Names(programFolder_), (std::set<std::string>{"update.exe", "update.exe.sig"}));
  EXPECT_EQ(Names(top_.Path()), std::set<std::string>{"program"});
}

TEST_F(UpdateStart, WeakKeysAndBadSignaturesStartNothingAndTheLogSaysWhy) {
  for (const Row& row : KeysAndSignatures(maker_, program_)) {
    if (row.expected == UpdateSignature::kGood) continue;
    SCOPED_TRACE(row.name);
    PlaceUpdate(program_, row.signature);
    window_->SetText(kLogBox, "");
    EXPECT_FALSE(Start(row.key));
    EXPECT_NE(Log().find(WhyInTheLog(row)), std::string::npos) << Log();
    if (row.key.empty()) {
      EXPECT_NE(Log().find("[Update] PublicKey"), std::string::npos) << Log();
      EXPECT_EQ(Log().find("不是有效的"), std::string::npos) << Log();
    }
  }
  // An unusable key is refused before anything is read.
  fs::remove(programFolder_ / "update.exe.sig");
  window_->SetText(kLogBox, "");
  EXPECT_FALSE(Start(foundation::Base64Encode(std::string(32, '\0'))));
  EXPECT_NE(Log().find("更新公钥不可用"), std::string::npos) << Log();
  window_->SetText(kLogBox, "");
  EXPECT_FALSE(Start(maker_.PublicKeyBase64()));
  EXPECT_NE(Log().find("无法读取"), std::string::npos) << Log();

  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record_));
  EXPECT_EQ(Names(programFolder_), std::set<std::string>{"update.exe"});
}

// The primary group of an account other than ours and root's, for a folder
// whose group holds another user; none when there is no such account.
std::optional<gid_t> GroupOfAnotherAccount() {
  setpwent();
  std::optional<gid_t> group;
  while (const passwd* account = getpwent()) {
    if (account->pw_uid != geteuid() && account->pw_uid != 0 && account->pw_gid != 0) {
      group = account->pw_gid;
      break;
    }
  }
  endpwent();
  return group;
}

TEST_F(UpdateStart, NothingStartsFromAFolderOtherUsersMayWrite) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;  // -1: the folder's own
  };
  const uid_t me = geteuid();
  const auto keep = static_cast<gid_t>(-1);
  std::vector<Case> cases = {
      {"OthersMayWrite", 0707, me, keep},
      {"EveryoneMayWrite", 0777, me, keep},
  };
  // Only root gives folders away or puts them in a group it is not in.
  if (me == 0) {
    cases.push_back({"OwnedByAnotherUser", 0755, 65534, keep});
    if (const auto group = GroupOfAnotherAccount())
      cases.push_back({"AGroupWithAnotherUserMayWrite", 0775, me, *group});
  }
  PlaceUpdate(program_, maker_.Sign(program_));
  struct stat own {};
  ASSERT_EQ(stat(programFolder_.c_str(), &own), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_->SetText(kLogBox, "");
    ASSERT_EQ(chmod(programFolder_.c_str(), c.mode), 0);
    ASSERT_EQ(chown(programFolder_.c_str(), c.owner, c.group), 0);
    EXPECT_FALSE(Start(maker_.PublicKeyBase64()));
    EXPECT_NE(Log().find("可被其他用户写入"), std::string::npos) << Log();
    EXPECT_NE(Log().find(programFolder_.string()), std::string::npos) << Log();
    ASSERT_EQ(chown(programFolder_.c_str(), me, own.st_gid), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record_));
}

// Runs a system tool with `arguments`, no shell: its exit status, or -1 when
// it could not start or did not end by itself.
int RunTool(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A group of root's making that nobody holds, removed again when the object
// goes, whatever the test did in between.
class ScratchGroup {
 public:
  ScratchGroup() {
    std::random_device random;
    name_ = "qvk-" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000);
    status_ = RunTool({"/usr/sbin/groupadd", name_});
    if (status_ != 0) return;
    made_ = true;
    if (const group* entry = getgrnam(name_.c_str())) gid_ = entry->gr_gid;
  }
  ~ScratchGroup() {
    if (made_) {
      EXPECT_EQ(RunTool({"/usr/sbin/groupdel", name_}), 0) << name_;
    }
  }
  ScratchGroup(const ScratchGroup&) = delete;
  ScratchGroup& operator=(const ScratchGroup&) = delete;

  const std::optional<gid_t>& gid() const { return gid_; }
  const std::string& name() const { return name_; }
  int status() const { return status_; }

 private:
  std::string name_;
  int status_ = -1;
  bool made_ = false;
  std::optional<gid_t> gid_;
};

// Why a folder that the group may write is not ours alone, as the update's
// check sees it: the users other than us and root who hold the group, in its
// member list or as their primary group, or that it cannot be told. Empty
// when nobody else holds it.
std::string WhyTheGroupIsShared(gid_t gid) {
  const passwd* own = getpwuid(geteuid());
  if (!own) return "our account has no name, so the group's member list cannot be read";
  const std::string myName = own->pw_name;
  const group* entry = getgrgid(gid);
  if (!entry) return "group " + std::to_string(gid) + " has no entry, so its members are unknown";
  const std::string groupName = entry->gr_name;
  std::set<std::string> others;
  for (char** member = entry->gr_mem; *member; ++member)
    if (myName != *member) others.insert(*member);
  setpwent();
  while (const passwd* account = getpwent())
    if (account->pw_gid == gid && account->pw_uid != geteuid() && account->pw_uid != 0)
      others.insert(account->pw_name);
  endpwent();
  if (others.empty()) return {};
  std::string names;
  for (const std::string& name : others) names += (names.empty() ? "" : ", ") + name;
  return "group " + groupName + " is also held by " + names;
}

// A folder only we may write starts the update whatever its mode says of a
// group of our own (what a umask of 002 gives). Root makes such a group; any
// other account has only its own group to give the folder, and it rightly
// counts as others when other users hold it too.
TEST_F(UpdateStart, AFolderOnlyWeMayWriteStartsTheUpdate) {
  std::optional<ScratchGroup> ours;
  if (geteuid() == 0) {
    ours.emplace();
    if (ours->status() != 0)
      GTEST_SKIP() << "groupadd could not make a group of our own (exit status " << ours->status()
                   << ")";
    ASSERT_TRUE(ours->gid()) << ours->name();
    ASSERT_EQ(chown(programFolder_.c_str(), static_cast<uid_t>(-1), *ours->gid()), 0);
  } else {
    struct stat folder {};
    ASSERT_EQ(stat(programFolder_.c_str(), &folder), 0);
    const std::string shared = WhyTheGroupIsShared(folder.st_gid);
    if (!shared.empty())
      GTEST_SKIP() << "A folder writable by its group is ours alone only in a group nobody else "
                      "holds, and only root can make one: "
                   << shared;
  }
  PlaceUpdate(program_, maker_.Sign(program_));
  ASSERT_EQ(chmod(programFolder_.c_str(), 0775), 0);
  EXPECT_TRUE(Start(maker_.PublicKeyBase64())) << Log();
  EXPECT_EQ(WaitForRecord(), program_path() + "\nQuorvik\n");
}

// Others who may only add files next to ours, in a sticky folder, cannot
// change or remove the update.
TEST_F(UpdateStart, AStickyFolderEveryoneMayWriteStartsTheUpdate) {
  PlaceUpdate(program_, maker_.Sign(program_));
  ASSERT_EQ(chmod(programFolder_.c_str(), 01777), 0);
  EXPECT_TRUE(Start(maker_.PublicKeyBase64())) << Log();
  EXPECT_EQ(WaitForRecord(), program_path() + "\nQuorvik\n");
}

}  // namespace
}  // namespace app
