// The texts of the mirror's failures, in Windows-1252 ("\xE9" is "é").
#pragma once

inline constexpr const char* KMsgBadEscape = "conversion impossible : ";
inline constexpr const char* KMsgCreateFile = "impossible de cr\xE9" "er le fichier ";
inline constexpr const char* KMsgWriteFile = "erreur d'\xE9" "criture dans le fichier ";
// Followed by the folder, ": " and the system's reason.
inline constexpr const char* KMsgMirrorUncreatable = "cannot create the mirror folder ";
inline constexpr const char* KStoreFileName = "Pelmor.ini";
inline constexpr const char* KStoreSection = "rev";
