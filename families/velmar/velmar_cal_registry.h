// Where every constant of the Velmar calibration block lies, for the field registry: the family's
// fields between the frame calibration header and the status block, in the order of the text
// dump framecal.txt. Lines and cubics register one line per coefficient, highest power first.
#pragma once
#include <cstdint>

class cCalLayout;

namespace Velmar {

struct sVelmarCalBlock;
struct sVelmarVertChanCal;

// The family's fields of the block (the header and the status block are the framework's).
void DescribeVelmarFields(cCalLayout& layout, sVelmarCalBlock& block);
// The Ostrel chip data of channel `chan`'s vertical record (global and slice DACs, slice weights,
// timing verniers, peaking, thermal tail, termination and BIST bytes), in dump order.
void DescribeOstrelChipFields(cCalLayout& layout, sVelmarVertChanCal& vert, int32_t chan);

}  // namespace Velmar
