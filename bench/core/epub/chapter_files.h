// Saved chapters for the EPUB benchmarks, as the download leaves them.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/gbk_text.h"

namespace lorvane::bench {

// A saved chapter as the download leaves it: the title line, then indented paragraphs of
// characters drawn at random from a common set (real text compresses no better), with the odd
// markup character, about `bytes` long.
inline std::string ChapterFile(int number, size_t bytes) {
    static const std::string characters =
        Gbk("的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可"
            "下而过天去能对小多然于心学么之都好看起发当没成只如事把还用第样道想作种开美总从无情己面"
            "最女但现前些所同日手又行意动方期它头经长儿回位分爱老因很给名法间斯知世什两次使身者被高"
            "已亲其进此话常与活正感见明问力理尔点文几定本公特做外孩相西果走将月十实向声车全信重三机"
            "工物气每并别真打太新比才便夫再书部水像眼等体却加电主界门利海受听表德少克代员许先口由"
            "死安写性马光白或住难望教命花结乐色更拉东神记处让母父应直字场平报友关放至张认接告入笑内"
            "英军候民岁往何度山觉路带万男边风解叫任金快原吃妈变通师立象数四失满战远格士音轻目条呢病"
            "，。，。，“”！？……、");
    uint32_t seed = static_cast<uint32_t>(number) * 2654435761u;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::string text = Gbk("第" + std::to_string(number) + "章 风起云涌 & <上>\r\n");
    while (text.size() < bytes) {
        text += Gbk("　　");
        for (int k = 40 + static_cast<int>(next() % 80); k > 0; --k) {
            const size_t at = 2 * ((next() >> 8) % (characters.size() / 2));
            text += characters.substr(at, 2);
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace lorvane::bench
