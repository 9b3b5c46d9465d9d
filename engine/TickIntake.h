// Tick intake: the ticks of a parsed download go to their tickers' rings
// (a tick that only repeats the newest one is dropped), ring ticks about to
// be overwritten go to the tick log, and RunModules sends the bars due.
#pragma once

#include "engine/QuoteRequest.h"
#include "engine/TickRecords.h"

// Whether the ticker may hold a tick its modules have not had: false means
// certainly not, and is told without reading the ticker. RunModules walks
// every subscription of every module for each batch; reading thousands of
// tickers' flags was most of its time.
bool MayHaveNewTick(const TickerRec* ticker);

// Takes in the request's ticks. A tick of a symbol no intraday ticker holds
// is skipped; the others are stored and the modules run.
void ProcessGenericTicker(QuoteRequestRec* request);

// Whether tick only repeats newest: an older time or the same volume, a
// price within 0.0005, the same after-hours change and number of trades.
bool IsRepeatedTick(const GenericTickRec& tick, const GenericTickRec& newest);

// Stores one tick in the ring; 0, or the status of the save it had to make
// first. The tick may be changed: a missing day high or low takes the
// previous tick's, and a lower day high within 45 s of it is not believed.
// When that save fails the ring still takes the tick, and the oldest
// unsaved tick is given up.
OSErr AddTick(TickerRec* ticker, GenericTickRec* tick);

// Appends the ring's unsaved ticks to the tick log. Ticks count as saved
// only once written and flushed; on failure the log is cut back to what it
// held and the ring is left as it was. kNoTickerErr, kTickLogNotOpenErr, or
// the write's status.
OSErr SaveSome(TickerRec* ticker);
// SaveSome for every intraday ticker of the symbol (one per tick type), as
// before its log is read to be replaced.
void SaveTicksOfSymbol(const char* symbol);
