// The parsed messages that the engine hands to the listeners at log level 3 and above, one record per
// message kind, each beginning with the message id and version. Made only when someone may listen.
#pragma once
#include "platform/Object.h"
#include "providers/tws/TwsEnums.h"

#include <cstdint>
#include <string>

namespace brokerlink {

// Passive records with in-class defaults and no methods, so a field that was not filled reads as 0
// or an empty string. The kinds derive from this base, and code holding a base reference reads
// msgType to learn which kind it has before casting down. An untouched msgType is 0, which is none
// of the TWSSocketInMsgTypes values, so a record without a type can be told from a typed one.
struct TWSSocketMsg : platform::Object {
    TWSSocketInMsgTypes msgType{};
    int32_t version = 0;
};

struct TWSSocketMsgTickPrice : TWSSocketMsg {
    int32_t tickerid = 0;
    // A plain integer, so a value outside TWSSocketTickTypes (0 to 9) is kept as it came. The
    // default 0 equals TICK_BID_SIZE and does not mean "not set".
    int32_t tickType = 0;
    double price = 0;
    int32_t size = 0;
};

struct TWSSocketMsgTickSize : TWSSocketMsg {
    int32_t tickerid = 0;
    int32_t tickType = 0;
    int32_t size = 0;
};

struct TWSSocketMsgMarketDepth : TWSSocketMsg {
    int32_t tickerid = 0;
    int32_t position = 0;
    int32_t operation = 0;
    int32_t side = 0;
    double price = 0;
    int32_t size = 0;
};

// Inherits the row fields of the plain depth record, so code taking a TWSSocketMsgMarketDepth
// reference accepts this one too; the message ids differ, 12 against 13.
struct TWSSocketMsgMarketDepthL2 : TWSSocketMsgMarketDepth {
    std::string marketmaker;
};

struct TWSSocketMsgErrMsg : TWSSocketMsg {
    // Signed, because an error may carry -1, as the contract refusal in the tests does.
    int32_t id = 0;
    int32_t errorCode = 0;
    std::string errorMsg;
};

struct TWSSocketMsgAcctValue : TWSSocketMsg {
    std::string key;
    std::string value;
    std::string currencyCode;
    std::string accountName;
};

struct TWSSocketMsgPortfolioValue : TWSSocketMsg {
    std::string symbol;
    std::string sectype;
    std::string expiry;
    double strike = 0;
    std::string right;
    std::string currencyCode;
    std::string localSymbol;
    int32_t position = 0;
    double marketPrice = 0;
    double marketValue = 0;
    double averageCost = 0;
    double unrealizedPNL = 0;
    double realizedPNL = 0;
    std::string accountName;
};

struct TWSSocketMsgAcctUpdateTime : TWSSocketMsg {
    std::string accountTime;
};

struct TWSSocketMsgNextValidId : TWSSocketMsg {
    int32_t id = 0;
};

struct TWSSocketMsgNewsBulletins : TWSSocketMsg {
    int32_t newsID = 0;
    int32_t newsType = 0;
    std::string newsMessage;
    std::string originatingExch;
};

struct TWSSocketMsgManagedAccts : TWSSocketMsg {
    std::string accountsList;
};

struct TWSSocketMsgReceiveFa : TWSSocketMsg {
    // The default 0 is none of the FADataTypes, which run from 1 to 3.
    int32_t DataType = 0;
    std::string XMLData;
};

struct TWSSocketMsgContractData : TWSSocketMsg {
    std::string symbol;
    std::string sectype; // the decimal text of the security type read
    std::string expiry;
    double strike = 0;
    std::string right; // the decimal text of the right read
    std::string exchange;
    std::string currencyCode;
    std::string localSymbol;
    std::string marketName;
    std::string tradingClass;
    int32_t contractID = 0;
    double minimumTick = 0;
    int32_t multiplier = 0;
    // One string, not a list. The names arrive joined by commas and can mix order types with times
    // in force, as in LMT,MKT,DAY,GTC.
    std::string orderTypes;
    std::string validExchanges;
};

struct TWSSocketMsgOrderStatus : TWSSocketMsg {
    int32_t orderId = 0;
    std::string status;
    int32_t filled = 0;
    int32_t remaining = 0;
    double avgFillPrice = 0;
    int32_t permId = 0;
    int32_t parentId = 0;
    double lastFillPrice = 0;
    int32_t clientID = 0;
};

struct TWSSocketMsgExecutionData : TWSSocketMsg {
    int32_t orderId = 0;
    std::string symbol;
    std::string sectype;
    std::string expiry;
    double strike = 0;
    std::string right;
    std::string exchange;
    std::string currencyCode;
    std::string localSymbol;
    std::string execId;
    std::string time;
    std::string accountNumber;
    std::string execExchange;
    std::string side;
    int32_t quantity = 0;
    double price = 0;
    int32_t permId = 0;
    int32_t clientID = 0;
};

} // namespace brokerlink
