// Where every constant of the Tolvi calibration block and of the calibrator record block lies,
// for the field registry: the record block's fields (its second list), then the family's fields
// between the frame calibration header and the status block in the order of the text dump
// framecal.txt. Lines, cubics and the linearity polynomial register one line per coefficient,
// highest power first.
#pragma once

class cCalLayout;

namespace Tolvi {

struct sTolviCalBlock;
struct sTolviCalibratorRecord;

// The calibrator record block's fields, as the registry's second block.
void DescribeTolviRecordFields(cCalLayout& layout, sTolviCalibratorRecord& record);
// The block's fields before the channel records: the primary trigger chip's delays, the
// secondary chip's record and the front-end test DAC.
void DescribeTolviLeadingFields(cCalLayout& layout, sTolviCalBlock& block);
// The four channel records and the fields after them, up to the status block.
void DescribeTolviChannelAndTrailingFields(cCalLayout& layout, sTolviCalBlock& block);

}  // namespace Tolvi
