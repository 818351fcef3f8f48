// The display of one signal as the signal sees it: the signal owns its display and calls these
// while it analyses and redraws; the display turns the signal's samples into the pixels of its
// plane through the current window's strategy and look-up table.
//
// The signals declare it; the waveform display installs the factory of its own displays with
// InstallSignalDisplayFactory. Until it does, every signal of a category that is shown gets the
// stand-in below, which draws nothing and counts what it was asked to do.
#pragma once
#include <cstdint>
#include <memory>

class cBaseSignal;
struct sDisplayLookupTable;

// A drawn point: its column and its storage row (row 0 at the top).
struct sPlotPoint {
  int32_t column = 0;
  int32_t row = 0;
};

class cSignalDisplay {
 public:
  explicit cSignalDisplay(cBaseSignal* signal) : signal_(signal) {}
  virtual ~cSignalDisplay() = default;
  cSignalDisplay(const cSignalDisplay&) = delete;
  cSignalDisplay& operator=(const cSignalDisplay&) = delete;

  // Makes the strategy of the current window when the signal's data or settings ask for it, then
  // the iterator.
  virtual void CreateStrategy() { CreateIterator(); }
  // Rebuilds the current window's look-up table when the display flags ask for it.
  virtual void RefreshLookUp() {}
  // The look-up table of the current window, built when it never was (none here).
  virtual const sDisplayLookupTable* GetLookUp() { return nullptr; }
  // Re-creates the display iterator for the signal's kind.
  virtual void CreateIterator() { ++iterators_; }
  // Draws the signal in the current window: with force even when nothing changed; incremental
  // adds to what is drawn (and always counts as an update).
  virtual void Draw(int32_t /*force*/, int32_t /*incremental*/) { ++draws_; }
  // Erases the signal from its plane when it is drawn; with redrawOthers the other drawn signals
  // of the plane are marked for redraw.
  virtual void Erase(int32_t /*redrawOthers*/) { ++erases_; }
  // Whether the points of the current window are joined (connect dots).
  virtual bool VectorsOn() { return false; }
  // The resolution mask of the current look-up table: codes that differ only below it share a
  // row (all bits without a table).
  virtual int32_t LookUpCodeMask() { return -1; }
  // The points the display iterator yields for the current window, as (column, storage row) with
  // storage row 0 at the top: RestartPoints, then NextPoint until it answers false (at once
  // here).
  virtual void RestartPoints() {}
  virtual bool NextPoint(int32_t* /*column*/, int32_t* /*row*/) { return false; }
  // Up to `capacity` further points at once into points[]; answers how many (0 when the points
  // ran out). Displays that walk their points cheaply in a run override it.
  virtual int32_t NextPoints(sPlotPoint* points, int32_t capacity);

  cBaseSignal* Signal() const { return signal_; }
  int32_t DrawCount() const { return draws_; }
  int32_t EraseCount() const { return erases_; }
  int32_t IteratorCount() const { return iterators_; }

 protected:
  void CountDraw() { ++draws_; }
  void CountErase() { ++erases_; }
  void CountIterator() { ++iterators_; }

 private:
  cBaseSignal* signal_;
  int32_t draws_ = 0;
  int32_t erases_ = 0;
  int32_t iterators_ = 0;
};

// Makes the display of a signal.
class cSignalDisplayFactory {
 public:
  virtual ~cSignalDisplayFactory() = default;
  virtual std::unique_ptr<cSignalDisplay> Create(cBaseSignal* signal) {
    return std::make_unique<cSignalDisplay>(signal);
  }
};
cSignalDisplayFactory& SignalDisplayFactory();                                    // never null
void InstallSignalDisplayFactory(std::unique_ptr<cSignalDisplayFactory> factory);  // null: defaults

// A new display for the signal's category (analog to database, 0-6); null for other categories
// and for no signal.
std::unique_ptr<cSignalDisplay> CreateSignalDisplay(cBaseSignal* signal);
