// The simulated trader's indicator sample.
#include "charts/AIData.h"

AIData::AIData() = default;
AIData::~AIData() = default;
