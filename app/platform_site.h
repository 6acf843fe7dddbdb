// What the program relies on of the platform's web site, in one place. The
// site is outside the program: its start address is the setting
// [Platform] StartUrl (shown in the address fields), its origin, for the
// account's own page, [Platform] Origin (settings.h).
//
// The capture reads three of the site's own XHR answers, told apart by a
// fragment of the request URL (case-sensitive; "openplatfrom" is how the
// site spells it). Their bodies are UTF-8 JSON:
//   kLoginUserFragment     kRealNamePath
//   kAuthorVideosFragment  kVideoListPath; of each element the members
//                          kVideoIdMember, kTitleMember, kAuthorNameMember
//                          and kDurationMember (milliseconds)
//   kProfileFragment       kNicknamePath, kUniqueIdPath, kSecUidPath
// Paths are ScriptJson paths below the answer's root.
//
// The page structure the per-author work acts on: the CSS selectors and the
// attribute texts below. A page that differs is met by the outcomes the work
// gives for missing elements and answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app::site {

// --- Addresses
inline constexpr std::string_view kUserPagePath = "/user/";
// The account's page: the origin (a trailing "/" dropped), "/user/" and the sec_uid.
std::string UserPageUrl(std::string_view origin, std::string_view secUid);

// --- XHR answers
inline constexpr std::string_view kCapturedResourceType = "XHR";
inline constexpr std::string_view kLoginUserFragment =
    "openplatfrom-authserver/user/getCurrentUser";
inline constexpr std::string_view kAuthorVideosFragment = "web/aweme/post";
inline constexpr std::string_view kProfileFragment = "user/profile/self";

inline constexpr std::string_view kRealNamePath = "data.realName";
inline constexpr std::string_view kVideoListPath = "['aweme_list']";
inline constexpr std::string_view kNicknamePath = "user.nickname";
inline constexpr std::string_view kUniqueIdPath = "user['unique_id']";
inline constexpr std::string_view kSecUidPath = "user['sec_uid']";

inline constexpr std::string_view kVideoIdMember = "['aweme_id']";
inline constexpr std::string_view kTitleMember = ".desc";
inline constexpr std::string_view kAuthorNameMember = ".author.nickname";
inline constexpr std::string_view kDurationMember = ".duration";
// The path of a member of the list's element `index` (from 0): "[3]['aweme_id']".
std::string VideoMemberPath(int32_t index, std::string_view member);

// --- Page structure
// An author-list entry p (from 1) is kAuthorItemPrefix + p + a suffix; a
// slide k (from 1) kSlidePrefix + k + a suffix.
inline constexpr std::string_view kAuthorItemPrefix =
    "#douyin-right-container div.LPv6KBIL > ul > li:nth-child(";
inline constexpr std::string_view kAuthorItemTitleSuffix = ") > div > a > p";
inline constexpr std::string_view kAuthorItemLinkSuffix = ") > div > a";
inline constexpr std::string_view kInfoOverlayIcon =
    "#video-info-wrap > div.video-info-detail > div.VCkIcnjg.isDark.dark > div > div.w8IWxqQU > "
    "svg";
inline constexpr std::string_view kPausedPlayerLayer =
    "div.T8KOH9z5.basePlayerContainer.ZdqmVeNR.danMuPlayerStyle.midControlHigh.modalPlayer."
    "xgplayer.xgplayer-pc.xgplayer-playing.xgplayer-pause > div:nth-child(4) > div > div";
inline constexpr std::string_view kSkipSign = "div.li6Xx6yz";
inline constexpr std::string_view kSlideList =
    "#slidelist > div.aCa1L065.R7ZPhVHA.fullscreen_capture_feedback > div.isBHOTdr > div";
inline constexpr std::string_view kSlidePrefix =
    "#slidelist > div.aCa1L065.R7ZPhVHA.fullscreen_capture_feedback > div.isBHOTdr > "
    "div:nth-child(";
inline constexpr std::string_view kSlideSuffix = ")";
inline constexpr std::string_view kSlideBoxSuffix = ") > div";
inline constexpr std::string_view kLikeIconSuffix =
    ") > div > div.UsWJJZhB.playerContainer.hide-animation-if-not-suport-gpu.jjWFxVjy.dOluRUuw > "
    "div.O8onIiBq.slider-video > div > "
    "div.MarSXdLE.immersive-player-switch-on-hide-interaction-area.nRO8QGrO.positionBox > "
    "div.jkfSVWLT > div:nth-child(2) > div > div > div > svg";
inline constexpr std::string_view kLikeStateSuffix =
    ") > div > div.UsWJJZhB.playerContainer.hide-animation-if-not-suport-gpu.jjWFxVjy.dOluRUuw > "
    "div.O8onIiBq.slider-video > div > "
    "div.MarSXdLE.immersive-player-switch-on-hide-interaction-area.nRO8QGrO.positionBox > "
    "div.jkfSVWLT > div:nth-child(2) > div";
inline constexpr std::string_view kCollectIconSuffix =
    ") > div > div.UsWJJZhB.playerContainer.hide-animation-if-not-suport-gpu.jjWFxVjy.dOluRUuw > "
    "div.O8onIiBq.slider-video > div > "
    "div.MarSXdLE.immersive-player-switch-on-hide-interaction-area.nRO8QGrO.positionBox > "
    "div.jkfSVWLT > div:nth-child(4) > div > div > div > svg";
inline constexpr std::string_view kCollectStateSuffix =
    ") > div > div.UsWJJZhB.playerContainer.hide-animation-if-not-suport-gpu.jjWFxVjy.dOluRUuw > "
    "div.O8onIiBq.slider-video > div > "
    "div.MarSXdLE.immersive-player-switch-on-hide-interaction-area.nRO8QGrO.positionBox > "
    "div.jkfSVWLT > div:nth-child(4) > div";
inline constexpr std::string_view kCommentIconSuffix =
    ") > div > div.UsWJJZhB.playerContainer.hide-animation-if-not-suport-gpu.jjWFxVjy.dOluRUuw > "
    "div.O8onIiBq.slider-video > div > "
    "div.MarSXdLE.immersive-player-switch-on-hide-interaction-area.nRO8QGrO.positionBox > "
    "div.jkfSVWLT > div:nth-child(3) > div > div > div > svg";
inline constexpr std::string_view kCommentBoxSuffix =
    ") > div > div#videoSideBar > #relatedVideoCard > div > div.sIGPZD5n > "
    "#merge-all-comment-container > div > div.gL8GFAmM.comment-input-container > div.FL8ObPBR > "
    "div > div.d66pgCnu";
inline constexpr std::string_view kSlideTitleSuffix =
    ") > div > div.UsWJJZhB.playerContainer.hide-animation-if-not-suport-gpu.jjWFxVjy.dOluRUuw > "
    "div.O8onIiBq.slider-video > div > div.ZXLf6yJK > #video-info-wrap > div.video-info-detail > "
    "div.title.notBideoTags > div > div.FJhgcCvF";
inline constexpr std::string_view kEmojiButton =
    "#merge-all-comment-container > div > div.gL8GFAmM.comment-input-container > div.FL8ObPBR > "
    "div > div.oC5O5eMH.commentInput-right-ct > div > span:nth-child(2) > svg";
inline constexpr std::string_view kEmojiPrefix =
    "#merge-all-comment-container > div > div.gL8GFAmM.comment-input-container > div.FL8ObPBR > "
    "div > div.p2asbEYI.scKiAyMU.MEy5VwQ2.emoji-card-outer-container > div > div > "
    "span:nth-child(";
inline constexpr std::string_view kEmojiSuffix = ") > img";
inline constexpr std::string_view kSendButton =
    "#merge-all-comment-container > div > div.gL8GFAmM.comment-input-container > div.FL8ObPBR > "
    "div > div.oC5O5eMH.commentInput-right-ct > div > span.oXIqR6qH.OcDpqUTc > svg";
inline constexpr std::string_view kCloseCommentsIcon = "svg.Rg2nrszA";
inline constexpr std::string_view kCloseAllBox = "div.Vjmi41VB";
// The author's name on the author page.
inline constexpr std::string_view kProfileHeaderSelector =
    "#user-tabbar > div > div.VY99MKHS > div.JzsZWCbL.FMZAE2IV > h2 > span.PCbKMDUa";

// Attribute texts, found by a case-insensitive substring test.
inline constexpr std::string_view kSlideStateAttribute = "data-e2e";
inline constexpr std::string_view kPlayingSlideText = "feed-active-video";
inline constexpr std::string_view kActionStateAttribute = "data-e2e-state";
inline constexpr std::string_view kNotLikedText = "video-player-no-digged";
inline constexpr std::string_view kNotCollectedText = "video-player-no-collect";

}  // namespace app::site
