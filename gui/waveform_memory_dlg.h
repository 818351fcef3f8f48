// "Waveform Memory Setup" (dialog 296): one memory's settings at a time, chosen with the four
// memory buttons at its top (the Setup menu's memory choice picks it before the dialog opens):
// its display switch, vertical scale and offset, horizontal scale and position (memory group 25),
// and the ways to load it from another waveform or from a file. A store into a memory (the
// store's destination, (25, 50)) shows that memory.
#pragma once
#include <array>
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

class CWaveformMemoryDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 296;
  static constexpr int32_t kMemories = 4;
  static constexpr int32_t kFirstMemoryButtonId = 56719;  // 56719-56722
  static constexpr int32_t kLoadFromWaveformId = 56723, kLoadFromFileId = 56724;
  static constexpr int32_t kDisplayOnId = 56727, kVerticalScaleId = 56728, kOffsetId = 56729;
  static constexpr int32_t kHorizontalScaleId = 56730, kPositionId = 56731;
  static constexpr int32_t kMemoryTitleId = 12310;
  static constexpr int32_t kVerticalScaleTitleId = 12311, kOffsetTitleId = 12312;
  static constexpr int32_t kHorizontalScaleTitleId = 12313, kPositionTitleId = 12314;
  // The entries' arrow pairs.
  static constexpr int32_t kEntryStyle = 4;

  CWaveformMemoryDlg();
  BOOL OnInitDialog() override;
  // The memory (0-3) the Setup menu chose.
  void SelectChoice(int32_t item) override { SelectMemory(item); }
  // Shows memory m (0-3): every bound control follows it, and the loads go into it.
  void SelectMemory(int32_t memory);
  int32_t SelectedMemory() const { return memory_; }

  // A store into another memory shows that memory.
  void OnControlRecordChanged(sControl* record) override;
  void OnControlChanged(CScopeCtrl* changed) override;
  // A memory button shows its memory.
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // The loads go into the memory shown.
  void OnBeforeOpenDialog(CScopeButton* button) override;

  CScopeButton& MemoryButton(int32_t n) { return memoryButtons_[static_cast<size_t>(n)]; }
  CScopeGroupTitle& MemoryTitle() { return memoryTitle_; }
  CScopeCheck& DisplayOn() { return displayOn_; }
  CScopeContinuous& VerticalScale() { return verticalScale_; }
  CScopeContinuous& Offset() { return offset_; }
  CScopeContinuous& HorizontalScale() { return horizontalScale_; }
  CScopeContinuous& Position() { return position_; }

 private:
  void BindMemory();

  std::array<CScopeButton, kMemories> memoryButtons_;
  CScopeGroupTitle memoryTitle_;
  CScopeTitle verticalScaleTitle_, offsetTitle_, horizontalScaleTitle_, positionTitle_;
  CScopeCheck displayOn_;
  CScopeContinuous verticalScale_, offset_, horizontalScale_, position_;
  CScopeButton loadFromWaveform_, loadFromFile_;
  int32_t memory_ = 0;
};
