// The enumerations of the broker workstation's socket protocol as this library names them: connection
// states, the log levels asked of the workstation, message ids both ways, tick types, the listener value
// types of parsed messages and the advisor data types.
#pragma once
#include <cstdint>

namespace brokerlink {

enum ConnectionStates : int32_t {
    ConnNotConnected = 0,
    ConnConnecting = 1,
    ConnConnected = 2,
};

enum TWSLogLevels : int32_t {
    TWSLogLevelSystem = 0,
    TWSLogLevelError = 1,
    TWSLogLevelWarning = 2,
    TWSLogLevelInformation = 3,
    TWSLogLevelDetail = 4,
};

enum TWSSocketOutMsgTypes : int32_t {
    REQ_MKT_DATA = 1,
    CANCEL_MKT_DATA = 2,
    PLACE_ORDER = 3,
    CANCEL_ORDER = 4,
    REQ_OPEN_ORDERS = 5,
    REQ_ACCT_DATA = 6,
    REQ_EXECUTIONS = 7,
    REQ_IDS = 8,
    REQ_CONTRACT_DATA = 9,
    REQ_MKT_DEPTH = 10,
    CANCEL_MKT_DEPTH = 11,
    REQ_NEWS_BULLETINS = 12,
    CANCEL_NEWS_BULLETINS = 13,
    SET_SERVER_LOGLEVEL = 14,
    REQ_AUTO_OPEN_ORDERS = 15,
    REQ_ALL_OPEN_ORDERS = 16,
    REQ_MANAGED_ACCTS = 17,
    REQ_FA = 18,
    REPLACE_FA = 19,
    REQ_HISTORICAL_DATA = 20,
    CANCEL_HISTORICAL_DATA = 25,
};

enum TWSSocketInMsgTypes : int32_t {
    TICK_PRICE = 1,
    TICK_SIZE = 2,
    ORDER_STATUS = 3,
    ERR_MSG = 4,
    OPEN_ORDER = 5,
    ACCT_VALUE = 6,
    PORTFOLIO_VALUE = 7,
    ACCT_UPDATE_TIME = 8,
    NEXT_VALID_ID = 9,
    CONTRACT_DATA = 10,
    EXECUTION_DATA = 11,
    MARKET_DEPTH = 12,
    MARKET_DEPTH_L2 = 13,
    NEWS_BULLETINS = 14,
    MANAGED_ACCTS = 15,
    RECEIVE_FA = 16,
    HISTORICAL_DATA = 17,
    BOND_CONTRACT_DATA = 18,
    SCANNER_PARAMETERS = 19,
    SCANNER_DATA = 20,
};

enum TWSSocketTickTypes : int32_t {
    TICK_BID_SIZE = 0,
    TICK_BID = 1,
    TICK_ASK = 2,
    TICK_ASK_SIZE = 3,
    TICK_LAST = 4,
    TICK_LAST_SIZE = 5,
    TICK_HIGH = 6,
    TICK_LOW = 7,
    TICK_VOLUME = 8,
    TICK_CLOSE = 9,
};

enum ListenValueTypes : int32_t {
    ValueTypeTWSSocketMsgTickPrice = 1000,
    ValueTypeTWSSocketMsgTickSize = 1001,
    ValueTypeTWSSocketMsgOrderStatus = 1002,
    ValueTypeTWSSocketMsgErrMsg = 1003,
    ValueTypeTWSSocketMsgOpenOrder = 1004,
    ValueTypeTWSSocketMsgAcctValue = 1005,
    ValueTypeTWSSocketMsgPortfolioValue = 1006,
    ValueTypeTWSSocketMsgAcctUpdateTime = 1007,
    ValueTypeTWSSocketMsgNextValidId = 1008,
    ValueTypeTWSSocketMsgContractData = 1009,
    ValueTypeTWSSocketMsgExecutionData = 1010,
    ValueTypeTWSSocketMsgMarketDepth = 1011,
    ValueTypeTWSSocketMsgMarketDepthL2 = 1012,
    ValueTypeTWSSocketMsgNewsBulletins = 1013,
    ValueTypeTWSSocketMsgManagedAccts = 1014,
    ValueTypeTWSSocketMsgReceiveFa = 1015,
    ValueTypeRawSocketData = 1016,
};

enum FADataTypes : int32_t {
    FAGroups = 1,
    FAProfile = 2,
    FAAccountAliases = 3,
};

// Ranges of the request ids the engine puts on the wire; an incoming id is routed by the range it falls in.
inline constexpr int32_t MarketDataIdModulus = 4096;   // a market-data id is slot + a multiple of this
inline constexpr int32_t MaxTickerSlots = 4096;        // so the slot fits the id's low 12 bits
inline constexpr int32_t MarketDepthIdBase = 0x400000; // 4194304: depth id = slot + this
inline constexpr int32_t HistoricalIdBase = 0x410000;  // 4259840: historical requests from here
inline constexpr int32_t OrderIdBase = 0x800000;       // 8388608: order ids from here
inline constexpr int32_t IncompleteDataError = static_cast<int32_t>(0x80040200u);

} // namespace brokerlink
