/*
 * Gives nine achievements and twenty-four leaderboards names that are checked at compile time;
 * there is no logic or state here. A misspelt constant fails to build, where a misspelt string
 * literal would go unnoticed until it was used. The constants stand alone with no table over them,
 * so code that starts from a level or bear number needs its own mapping to a name.
 */
#pragma once
// Identifiers of the online game service: one opaque string per achievement
// and per leaderboard. They are configuration of the service account, not
// secrets; a build for a real account replaces the values, never the names.
namespace bt::GPGSIds {

// Being inline, each constant is one object shared by all source files that include the header.
// Compare ids by their text, not by pointer: equal text from elsewhere may sit at another address.
inline constexpr const char* achievement_bear_saviour_i = "achievement_bear_saviour_i";
inline constexpr const char* achievement_bear_saviour_ii = "achievement_bear_saviour_ii";
inline constexpr const char* achievement_bear_saviour_iii = "achievement_bear_saviour_iii";
inline constexpr const char* achievement_shinny = "achievement_shinny";
inline constexpr const char* achievement_midas_touch = "achievement_midas_touch";
inline constexpr const char* achievement_a_taste_for_fashion = "achievement_a_taste_for_fashion";
inline constexpr const char* achievement_wide_choice = "achievement_wide_choice";
inline constexpr const char* achievement_lucky_day = "achievement_lucky_day";
inline constexpr const char* achievement_arcade_addict = "achievement_arcade_addict";

// Levels and bears count from 1 in these names. For a zero-based index that runs level by level,
// index 8 gives level 8 / 8 + 1 = 2 and bear 8 % 8 + 1 = 1.
inline constexpr const char* leaderboard_level_1__bear_1 = "leaderboard_level_1__bear_1";
inline constexpr const char* leaderboard_level_1__bear_2 = "leaderboard_level_1__bear_2";
inline constexpr const char* leaderboard_level_1__bear_3 = "leaderboard_level_1__bear_3";
inline constexpr const char* leaderboard_level_1__bear_4 = "leaderboard_level_1__bear_4";
inline constexpr const char* leaderboard_level_1__bear_5 = "leaderboard_level_1__bear_5";
inline constexpr const char* leaderboard_level_1__bear_6 = "leaderboard_level_1__bear_6";
inline constexpr const char* leaderboard_level_1__bear_7 = "leaderboard_level_1__bear_7";
inline constexpr const char* leaderboard_level_1__bear_8 = "leaderboard_level_1__bear_8";
inline constexpr const char* leaderboard_level_2__bear_1 = "leaderboard_level_2__bear_1";
inline constexpr const char* leaderboard_level_2__bear_2 = "leaderboard_level_2__bear_2";
inline constexpr const char* leaderboard_level_2__bear_3 = "leaderboard_level_2__bear_3";
inline constexpr const char* leaderboard_level_2__bear_4 = "leaderboard_level_2__bear_4";
inline constexpr const char* leaderboard_level_2__bear_5 = "leaderboard_level_2__bear_5";
inline constexpr const char* leaderboard_level_2__bear_6 = "leaderboard_level_2__bear_6";
inline constexpr const char* leaderboard_level_2__bear_7 = "leaderboard_level_2__bear_7";
inline constexpr const char* leaderboard_level_2__bear_8 = "leaderboard_level_2__bear_8";
// The last level brings the total to 3 times 8, the same 24 as the save record's default bear
// table. A larger table adds no leaderboard by itself; new bears need their own entries here.
inline constexpr const char* leaderboard_level_3__bear_1 = "leaderboard_level_3__bear_1";
inline constexpr const char* leaderboard_level_3__bear_2 = "leaderboard_level_3__bear_2";
inline constexpr const char* leaderboard_level_3__bear_3 = "leaderboard_level_3__bear_3";
inline constexpr const char* leaderboard_level_3__bear_4 = "leaderboard_level_3__bear_4";
inline constexpr const char* leaderboard_level_3__bear_5 = "leaderboard_level_3__bear_5";
inline constexpr const char* leaderboard_level_3__bear_6 = "leaderboard_level_3__bear_6";
inline constexpr const char* leaderboard_level_3__bear_7 = "leaderboard_level_3__bear_7";
inline constexpr const char* leaderboard_level_3__bear_8 = "leaderboard_level_3__bear_8";

}  // namespace bt::GPGSIds
