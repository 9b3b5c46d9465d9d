// Status codes: every toolbox and application operation returns an OSStatus.
// 0 is success; the negative codes below are the system codes the
// application relies on; positive codes are the program's own.
#pragma once
#include <cstdint>

using OSStatus = int32_t;
using OSErr = int16_t;

enum : OSStatus {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    eofErr = -39,
    fnfErr = -43,           // file not found
    dirNFErr = -120,        // folder not found
    dupFNErr = -48,         // file already exists
    ioErr = -36,
    wrPermErr = -61,
    permErr = -54,
    opWrErr = -49,
    fBsyErr = -47,
    dskFulErr = -34,
    bdNamErr = -37,
    userCanceledErr = -128,
    resNotFound = -192,
    errAENoSuchObject = -1728,
    errAETimeout = -1712,           // an outside script outlived its time-out
    errOSAScriptError = -1753,      // an outside script failed
    eventNotHandledErr = -9874,
    eventLoopTimedOutErr = -9875,
    eventLoopQuitErr = -9876,
    eventParameterNotFoundErr = -9870,
    eventInternalErr = -9868,
    errUnknownControl = -30584,
    errUnknownWindow = -5600,
    kNetworkTimeOutErr = -3259,     // a download gave up waiting
    kNetworkErr = -3200,            // the connection failed
};
