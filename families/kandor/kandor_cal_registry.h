// The field registry of the Kandor calibration block: every field of the family's part by name
// and type, in the order of the text dump framecal.txt and of the layout export (that order is
// part of both file formats).
#pragma once

class cCalLayout;

namespace Kandor {

struct sKandorCalBlock;

// The family's part, from "Calibrator DAC Coefs" to the logic pods' thresholds (the header and
// the status block are the manager's).
void DescribeKandorFields(cCalLayout& layout, sKandorCalBlock& block);

}  // namespace Kandor
