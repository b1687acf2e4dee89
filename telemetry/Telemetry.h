#pragma once
// The telemetry client, in one include.
//
//   telemetry/NetMonobehavior.h   the host object; the telemetry URL's setting and flag names
//   telemetry/NetManager.h        connection, session handshake, important-message queue,
//                                 bounded waits for a command-line play
//   telemetry/LogManager.h        the log operations the game calls; AdsType, AdsStatus
//   telemetry/Messages.h          every CS... / SC... message, CoreEvents
//   telemetry/Account.h           AccountManager, LogConfig, RemoteConfigData, RemoteConfigManager
//   telemetry/FieldList.h         field lists, DictionaryUtils (Decode, Encode), Extension
//   telemetry/Singleton.h         BSDK_PersistentSingleton, BSDK_PersistentHumbleSingleton,
//                                 BSDK_Singleton
//   telemetry/ClientInfo.h        the application's and the device's facts for the server
//
// Everything lives in namespace BrambleSDK (the bases in BrambleSDK::Singleton), but for the
// ad log's AdsType and AdsStatus, which are global.
#include "telemetry/Account.h"
#include "telemetry/ClientInfo.h"
#include "telemetry/FieldList.h"
#include "telemetry/LogManager.h"
#include "telemetry/Messages.h"
#include "telemetry/NetManager.h"
#include "telemetry/NetMonobehavior.h"
#include "telemetry/Singleton.h"
