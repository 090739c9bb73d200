// The checks that decide whether a job may start, as plain rules.

// Recognition runs locally unless a cloud engine is chosen, or none is chosen
// while the older cloud switch is on.
export function usesLocalAsr(config) {
  const provider = config?.asr_provider;
  if (provider === 'aliyun' || provider === 'volcano') return false;
  if ((provider === undefined || provider === null || provider === '') && config?.cloud_asr === true) return false;
  return true;
}

// The configured chat model: its display name and the key it needs.
const CHAT_MODELS = {
  deepseek: { name: 'DeepSeek', keyProvider: 'deepseek' },
  qwen: { name: '通义千问', keyProvider: 'aliyun' },
  zhipu: { name: '智谱GLM', keyProvider: 'zhipu' },
  minimax: { name: 'MiniMax', keyProvider: 'minimax' },
  mimo: { name: '小米MiMo', keyProvider: 'mimo' },
  custom: { name: '自定义大模型', keyProvider: 'custom_llm' },
};

export function chatModel(config) {
  const id = config?.semantic?.provider;
  return Object.hasOwn(CHAT_MODELS, id) ? CHAT_MODELS[id] : CHAT_MODELS.deepseek;
}

export function missingChatKeyTexts(modelName) {
  return {
    notice: `${modelName} 还没配置 API Key —— 字幕识别/清洗必需，请先到「菜单 → 设置 → API Key / 令牌」填写`,
    log: `✗ 处理中止：${modelName} 未配置 API Key（去「菜单 → 设置 → API Key / 令牌」填写）`,
  };
}

// Why an AI-voice job cannot run, or null when it can.
export function aiReadinessReason(voiceSource, currentVoice) {
  if (voiceSource === 'recording') {
    return '声音来源是「复录mp3」，无法 AI 出片（复录要逐个手动选 MP3）。请到「TTS设置」改用 TTS 来源并选好音色。';
  }
  if (!currentVoice) return '当前声音来源还没有选定音色，无法 AI 出片。请到「TTS设置」选一个音色。';
  return null;
}

export const LOCAL_ENGINE_MISSING = {
  notice:
    '本地语音识别引擎未下载。请到「菜单 → 设置 → 环境设置」勾选下载本地识别，或到「识别设置」改用云端识别（阿里云/火山，无需下载）',
  log: '✗ 处理中止：本地识别引擎未下载（设置→环境设置 勾选下载，或 设置→识别设置 改云端）',
};

export function cacheQuestion(modelName) {
  return {
    title: '检测到字幕缓存',
    okLabel: '用缓存',
    cancelLabel: '重新清洗',
    message: [
      '检测到该视频的字幕缓存（上次清洗 + 你编辑的结果）。',
      '',
      '【用缓存】直接用现有字幕，不重新识别清洗 —— 省时省钱，时间点不变，不会重新配音/变速；',
      `【重新清洗】重新识别 + ${modelName} 清洗，会覆盖当前字幕。`,
    ].join('\n'),
  };
}

export const DENOISE_QUESTION = {
  title: '建议启用出片降噪',
  okLabel: '启用降噪',
  cancelLabel: '保持原声',
  message: [
    '检测到该视频背景噪音偏高。',
    '',
    '出片时对保留的原声启用降噪？',
    '（AI 配音不受影响；策略可在 菜单 → 设置 → 降噪设置 调整）',
  ].join('\n'),
};

// What the output-denoise decision does for a video: "on"/"off" set the choice,
// "detect" asks the noise check, "keep" leaves a choice already made.
export function denoisePlan(outputMode, choiceMade) {
  if (outputMode === 'on' || outputMode === 'off') return outputMode;
  return choiceMade ? 'keep' : 'detect';
}
