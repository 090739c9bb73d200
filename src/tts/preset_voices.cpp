/*
 * Holds the preset voice tables of four synthesis sources as constant arrays and hands out the one
 * a source asks for. Each row pairs the id sent to the provider with the text the picker shows,
 * plus the English and category flags. Rows that give only an id and a name leave both flags false
 * through PresetVoice's default member values. Rows are written in display order, and
 * preset_voices returns a view over a table rather than a copy.
 */
#include "tts/preset_voices.hpp"

namespace zn::tts {

// Rows 0-3: voices cloned in the maker's own MiniMax account.
const std::array<PresetVoice, 12> MINIMAX_PRESET_VOICES{{
    {"clone_8f3a21c6", "中文-男-阿哲"},
    {"clone_5d07be94", "中文-男-老周"},
    {"clone_c41e9a70", "中文-男-小川"},
    {"zentrik_male_narrator_01", "中文-男-沉稳"},
    {"Chinese (Mandarin)_Radio_Host", "中文-男-强哥"},
    {"Chinese (Mandarin)_News_Anchor", "中文-女-萱子"},
    {"Chinese (Mandarin)_Mature_Woman", "中文-女-小梅"},
    {"Chinese (Mandarin)_Warm_Bestie", "中文-女-英子"},
    {"English_expressive_narrator", "英文-男-Henry", true},
    {"English_magnetic_voiced_man", "英文-男-Oliver", true},
    {"English_radiant_girl", "英文-女-Lily", true},
    {"English_compelling_lady1", "英文-女-Anna", true},
}};

// Alibaba Bailian CosyVoice voices.
const std::array<PresetVoice, 37> ALIYUN_PRESET_VOICES{{
    {"longanyang", "龙安洋 (阳光大男孩)"},
    {"longanhuan", "龙安欢 (欢脱元气女)"},
    {"longhuhu_v3", "龙呼呼 (天真女童)"},
    {"longpaopao_v3", "龙泡泡 (飞天泡泡)"},
    {"longjielidou_v3", "龙杰力豆 (阳光顽皮男)"},
    {"longxian_v3", "龙仙 (豪放可爱女)"},
    {"longling_v3", "龙铃 (稚气呆板女)"},
    {"longshanshan_v3", "龙闪闪 (戏剧童声)"},
    {"longniuniu_v3", "龙牛牛 (阳光男童)"},
    {"longfei_v3", "龙飞 (热血磁性男)"},
    {"longxiaochun_v3", "龙小淳 (知性积极女)"},
    {"longxiaoxia_v3", "龙小夏 (沉稳权威女)"},
    {"longyumi_v3", "YUMI (正经青年女)"},
    {"longanyun_v3", "龙安昀 (居家暖男)"},
    {"longanwen_v3", "龙安温 (优雅知性女)"},
    {"longanli_v3", "龙安莉 (利落从容女)"},
    {"longanlang_v3", "龙安朗 (清爽利落男)"},
    {"longyingmu_v3", "龙应沐 (优雅知性女)"},
    {"longyingxiao_v3", "龙应笑 (清甜推销女)"},
    {"longyingxun_v3", "龙应询 (年轻青涩男)"},
    {"longyingjing_v3", "龙应静 (低调冷静女)"},
    {"longyingling_v3", "龙应聆 (温和共情女)"},
    {"longyingtao_v3", "龙应桃 (温柔淡定女)"},
    {"longantai_v3", "龙安台 (嗲甜台湾女)"},
    {"longhua_v3", "龙华 (元气甜美女)"},
    {"longcheng_v3", "龙橙 (智慧青年男)"},
    {"longze_v3", "龙泽 (温暖元气男)"},
    {"longzhe_v3", "龙哲 (呆板大暖男)"},
    {"longyan_v3", "龙颜 (温暖春风女)"},
    {"longxing_v3", "龙星 (温婉邻家女)"},
    {"longtian_v3", "龙天 (磁性理智男)"},
    {"longjiaxin_v3", "龙嘉欣 (优雅粤语女)"},
    {"longjiayi_v3", "龙嘉怡 (知性粤语女)"},
    {"longanyue_v3", "龙安粤 (欢脱粤语男)"},
    {"longlaotie_v3", "龙老铁 (东北直率男)"},
    {"longshange_v3", "龙陕哥 (原味陕北男)"},
    {"longanmin_v3", "龙安闽 (清纯萝莉女)"},
}};

// Microsoft Edge read-aloud voices.
const std::array<PresetVoice, 12> EDGE_PRESET_VOICES{{
    {"zh-CN-XiaoxiaoNeural", "晓晓 (中文-女)"},
    {"zh-CN-XiaoyiNeural", "晓伊 (中文-女)"},
    {"zh-CN-YunjianNeural", "云健 (中文-男)"},
    {"zh-CN-YunxiNeural", "云希 (中文-男)"},
    {"zh-CN-YunxiaNeural", "云夏 (中文-男)"},
    {"zh-CN-YunyangNeural", "云扬 (中文-男)"},
    {"zh-CN-liaoning-XiaobeiNeural", "晓北 (东北话-女)"},
    {"en-US-AvaMultilingualNeural", "Ava (英文-女-多语)", true},
    {"en-US-GuyNeural", "Guy (英文-男)", true},
    {"en-US-AndrewNeural", "Andrew (英文-男)", true},
    {"en-AU-NatashaNeural", "Natasha (英文-女-澳)", true},
    {"en-AU-WilliamMultilingualNeural", "William (英文-男-澳-多语)", true},
}};

// Volcano Engine voices: rows 0-17 with their own names, the rest listed by category.
const std::array<PresetVoice, 49> VOLCANO_PRESET_VOICES{{
    {"zh_female_vv_uranus_bigtts", "Vivi 2.0"},
    {"zh_female_qingxinnvsheng_uranus_bigtts", "清新女声 2.0"},
    {"zh_female_tianmeixiaoyuan_uranus_bigtts", "甜美小源 2.0"},
    {"zh_female_shuangkuaisisi_uranus_bigtts", "爽快思思 2.0"},
    {"zh_female_linjianvhai_uranus_bigtts", "邻家女孩 2.0"},
    {"zh_female_sophie_uranus_bigtts", "魅力苏菲 2.0"},
    {"zh_female_meilinvyou_uranus_bigtts", "魅力女友 2.0"},
    {"zh_female_wenroumama_uranus_bigtts", "温柔妈妈 2.0"},
    {"zh_female_wenroushunv_uranus_bigtts", "温柔淑女 2.0"},
    {"zh_female_tvbnv_uranus_bigtts", "TVB女声 2.0"},
    {"zh_female_gaolengyujie_uranus_bigtts", "高冷御姐 2.0"},
    {"zh_male_m191_uranus_bigtts", "云舟 2.0"},
    {"zh_male_taocheng_uranus_bigtts", "小天 2.0"},
    {"zh_male_shaonianzixin_uranus_bigtts", "少年梓辛 2.0"},
    {"zh_male_ruyaqingnian_uranus_bigtts", "儒雅青年 2.0"},
    {"zh_male_wennuanahu_uranus_bigtts", "温暖阿虎 2.0"},
    {"zh_male_huolixiaoge_uranus_bigtts", "活力小哥 2.0"},
    {"zh_male_aojiaobazong_uranus_bigtts", "傲娇霸总 2.0"},
    {"zh_female_cancan_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_sajiaoxuemei_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_peiqi_uranus_bigtts", "视频配音", false, true},
    {"zh_male_sunwukong_uranus_bigtts", "视频配音", false, true},
    {"zh_female_xiaoxue_uranus_bigtts", "有声阅读", false, true},
    {"zh_male_dayi_uranus_bigtts", "视频配音", false, true},
    {"zh_female_mizai_uranus_bigtts", "视频配音", false, true},
    {"zh_female_jitangnv_uranus_bigtts", "视频配音", false, true},
    {"zh_female_liuchangnv_uranus_bigtts", "视频配音", false, true},
    {"zh_male_ruyayichen_uranus_bigtts", "视频配音", false, true},
    {"zh_female_zhishuaiyingzi_uranus_bigtts", "角色扮演", false, true},
    {"zh_male_silang_uranus_bigtts", "角色扮演", false, true},
    {"zh_male_qingcang_uranus_bigtts", "角色扮演", false, true},
    {"zh_male_xionger_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_yingtaowanzi_uranus_bigtts", "角色扮演", false, true},
    {"zh_male_lanyinmianbao_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_gufengshaoyu_uranus_bigtts", "角色扮演", false, true},
    {"zh_male_baqiqingshu_uranus_bigtts", "有声阅读", false, true},
    {"zh_male_xuanyijieshuo_uranus_bigtts", "有声阅读", false, true},
    {"zh_male_lubanqihao_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_linxiao_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_lingling_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_chunribu_uranus_bigtts", "角色扮演", false, true},
    {"zh_male_tangseng_uranus_bigtts", "角色扮演", false, true},
    {"zh_male_zhuangzhou_uranus_bigtts", "角色扮演", false, true},
    {"zh_male_zhubajie_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_ganmaodianyin_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_nvleishen_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_wuzetian_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_gujie_uranus_bigtts", "角色扮演", false, true},
    {"zh_female_shaoergushi_uranus_bigtts", "有声阅读", false, true},
}};

// The returned span covers a static array, so it stays valid for the whole program; its length is
// the declared size, 12, 37, 12 or 49. Each declared size must match the rows written. A longer
// list does not compile, and a shorter one leaves trailing rows with an empty id and name that
// this span would include.
std::span<const PresetVoice> preset_voices(VoiceSource source) {
    // There is no default case, so every enumerator is listed here. A source that is not listed
    // falls through to the empty span at the end.
    switch (source) {
        // The first three MiniMax ids have the "clone_" plus 8 characters shape that
        // clone_voice_minimax creates; the last four rows are flagged English.
        case VoiceSource::Minimax: return MINIMAX_PRESET_VOICES;
        // None of the 37 Aliyun rows sets a flag, so each is a named, non-English voice.
        case VoiceSource::Aliyun: return ALIYUN_PRESET_VOICES;
        // Edge ids are full voice short names. The five "en-" rows are flagged English, the same
        // rule raw_voice_to_voice applies to the fetched full list.
        case VoiceSource::EdgeTts: return EDGE_PRESET_VOICES;
        // In the Volcano table, rows 18 to 48 set category, so their name is a category shared by
        // many rows, and only the id tells them apart. No id here starts with "S_", so
        // volcano_resource_id keeps the configured resource id for all of them.
        case VoiceSource::Volcano: return VOLCANO_PRESET_VOICES;
        // The user-given endpoint has no preset table.
        case VoiceSource::CustomApi:
        // Recording never synthesizes; synthesize_speech refuses it, so it needs no voices.
        case VoiceSource::Recording: break;
    }
    // An empty span, so callers can loop over the result without checking the source first.
    return {};
}

}  // namespace zn::tts
