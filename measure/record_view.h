// A measurement that needs every point of a record (the recovered-clock data TIE, the PCI Express
// clock recovery and compliance statistics) switches its source's data to the full record for
// as long as it needs it: while switched, every fetch of the source's data returns every point
// instead of the record reduced to the display's output length.
#pragma once
#include <cstdint>

// What UseFullRecord changed, for RestoreRecordView to undo: nothing when the source already
// gave every point.
struct sRecordView {
  int32_t signal = -1;
  int32_t context = 0;
  bool switched = false;
};

// Switches the signal's data in the context to the full record; 1 when it switched (and
// *saved remembers it), 0 when the data already was the full record or there is no signal.
// `reserved` is 0.
int32_t UseFullRecord(int32_t signal, int32_t context, int32_t reserved, sRecordView* saved);
// Undoes what UseFullRecord remembered in *saved for the signal (nothing when it did not switch),
// and forgets it.
void RestoreRecordView(int32_t signal, sRecordView* saved);

// The full record of the source's current context for the lifetime of the object.
class cFullRecordScope {
 public:
  explicit cFullRecordScope(int32_t signal);
  ~cFullRecordScope();
  cFullRecordScope(const cFullRecordScope&) = delete;
  cFullRecordScope& operator=(const cFullRecordScope&) = delete;

 private:
  sRecordView saved_;
};

// A run that leaves its source on the full record for the next one (and for the measurements
// that read the record after it): the view kept by the previous run is restored when the run
// begins, and the source is switched to the full record again, kept in `kept`, when it ends.
class cKeptFullRecord {
 public:
  cKeptFullRecord(int32_t signal, sRecordView* kept);
  ~cKeptFullRecord();
  cKeptFullRecord(const cKeptFullRecord&) = delete;
  cKeptFullRecord& operator=(const cKeptFullRecord&) = delete;

 private:
  int32_t signal_;
  sRecordView* kept_;
};
