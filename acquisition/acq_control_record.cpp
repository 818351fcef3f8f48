/*
 * Holds the single acquisition control record, built on the first call.
 */
#include "acquisition/acq_control_record.h"

sAcqControlRecord& AcqControlRecord() {
  static sAcqControlRecord record;
  return record;
}
