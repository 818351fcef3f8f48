// The self-test tree: node and function descriptors, the selection path, and the group and
// function objects built over the descriptors. Families derive their group and function classes;
// a group runs its functions or its children through the current manager (selftest_mgr.h).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Results of a test function, a node and a run.
inline constexpr int32_t kSelfTestFailed = 0;
inline constexpr int32_t kSelfTestPassed = 1;
inline constexpr int32_t kSelfTestWarning = 2;  // counts as passed
inline constexpr int32_t kSelfTestCancelled = 3;
// RunAll while a run is active: nothing ran.
inline constexpr int32_t kSelfTestRefused = -1;

// Node kinds.
inline constexpr int32_t kNodeWholeTest = 0;
inline constexpr int32_t kNodeTest = 1;
inline constexpr int32_t kNodeInteractive = 2;
inline constexpr int32_t kNodeServiceTest = 4;
inline constexpr int32_t kNodeServiceInteractive = 5;

// Input choices of a node.
inline constexpr int32_t kInputNone = 0;
inline constexpr int32_t kInputChannel = 1;
inline constexpr int32_t kInputAny = 2;

// The instruction dialog most tests show before they run.
inline constexpr int32_t kInstructionDialog = 713;
// The progress units a node with functions counts, whatever their number.
inline constexpr int32_t kUnitsPerTest = 1000;

struct sSelfTestFuncDesc {
  const char* name = nullptr;
  int32_t (*testFunc)() = nullptr;
};

struct sSelfTestNodeDesc {
  const char* name = nullptr;
  int32_t id = 0;
  std::vector<std::unique_ptr<sSelfTestNodeDesc>> children;
  int32_t level = 0;
  // Null-terminated lines shown before the test; null: the two default lines.
  const char* const* instructions = nullptr;
  const char* shortId = nullptr;
  int32_t kind = kNodeTest;
  int32_t progressStep = 0;
  int32_t instructionDialog = 0;
  int32_t inputMode = kInputNone;
  std::vector<std::unique_ptr<sSelfTestFuncDesc>> funcs;
  int32_t hasFuncs = 0;
  int32_t listChildren = 0;
  int32_t leafFlag = 0;

  uint32_t ChildCount() const { return static_cast<uint32_t>(children.size()); }
  uint32_t FuncCount() const { return static_cast<uint32_t>(funcs.size()); }
  bool IsInteractive() const {
    return kind == kNodeInteractive || kind == kNodeServiceInteractive;
  }
};

struct sSelfTestRootDesc {
  const char* name = nullptr;
  std::vector<std::unique_ptr<sSelfTestNodeDesc>> groups;
  const char* shortId = nullptr;
};

// 8 entries; the first -1 ends the path.
inline constexpr int32_t kPathEntries = 8;
struct sSelfTestPath {
  std::array<int32_t, kPathEntries> at;
  sSelfTestPath() { at.fill(-1); }
  sSelfTestPath(std::initializer_list<int32_t> entries) : sSelfTestPath() {
    int32_t i = 0;
    for (int32_t e : entries) {
      if (i == kPathEntries) break;
      at[i++] = e;
    }
  }
  int32_t operator[](int32_t i) const { return i >= 0 && i < kPathEntries ? at[i] : -1; }
  bool operator==(const sSelfTestPath& other) const { return at == other.at; }
};
// A fresh path (all -1) with the entries of `from` up to its first -1.
sSelfTestPath CopyPath(const sSelfTestPath& from);

// A program-wide counter, from 0.
int32_t NextSelfTestId();
void ResetSelfTestIds();  // tests

class cSelfTestFunc {
 public:
  explicit cSelfTestFunc(std::unique_ptr<sSelfTestFuncDesc> desc) : desc_(std::move(desc)) {}
  virtual ~cSelfTestFunc() = default;
  virtual int32_t Run() = 0;
  const sSelfTestFuncDesc& Desc() const { return *desc_; }

 private:
  std::unique_ptr<sSelfTestFuncDesc> desc_;
};

class cSelfTestGroup {
 public:
  explicit cSelfTestGroup(std::unique_ptr<sSelfTestNodeDesc> desc) : desc_(std::move(desc)) {}
  virtual ~cSelfTestGroup() = default;
  virtual int32_t Run();

  const sSelfTestNodeDesc& Desc() const { return *desc_; }
  sSelfTestNodeDesc& Desc() { return *desc_; }
  uint32_t ChildCount() const { return static_cast<uint32_t>(children_.size()); }
  cSelfTestGroup* Child(uint32_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  uint32_t FuncCount() const { return static_cast<uint32_t>(funcs_.size()); }
  cSelfTestFunc* Func(uint32_t i) const { return i < funcs_.size() ? funcs_[i].get() : nullptr; }
  bool HasFuncs() const { return desc_->hasFuncs != 0; }

 protected:
  // The family's constructor fills these from the descriptor.
  std::vector<std::unique_ptr<cSelfTestGroup>> children_;
  std::vector<std::unique_ptr<cSelfTestFunc>> funcs_;

 private:
  int32_t RunFunctions(int32_t selected);
  int32_t RunChildren(int32_t selected);
  std::unique_ptr<sSelfTestNodeDesc> desc_;
};

// A function object that calls its descriptor's routine (what every family needs).
class cPlainSelfTestFunc : public cSelfTestFunc {
 public:
  using cSelfTestFunc::cSelfTestFunc;
  int32_t Run() override { return Desc().testFunc ? Desc().testFunc() : kSelfTestFailed; }
};

// A group that builds plain function objects and groups of its own kind over the descriptor's
// functions or children (recursively).
class cPlainSelfTestGroup : public cSelfTestGroup {
 public:
  explicit cPlainSelfTestGroup(std::unique_ptr<sSelfTestNodeDesc> desc);
};

// Descriptor builders for the families' trees.
struct sSelfTestNodeSpec {
  const char* name;
  const char* shortId;
  int32_t level, kind, progressStep, instructionDialog, inputMode, listChildren, leafFlag;
};
std::unique_ptr<sSelfTestNodeDesc> MakeSelfTestGroupDesc(
    const sSelfTestNodeSpec& spec, std::vector<std::unique_ptr<sSelfTestNodeDesc>> children);
std::unique_ptr<sSelfTestNodeDesc> MakeSelfTestLeafDesc(const sSelfTestNodeSpec& spec,
                                                        const char* funcName,
                                                        int32_t (*routine)());
