// The choices of the chat-model, recognition and model-size dialogs, and the
// rules that turn a configuration into a choice and back.

export const SEMANTIC_MODELS = [
  { id: 'deepseek', label: 'DeepSeek（默认）', note: 'deepseek-chat', keyProvider: 'deepseek' },
  { id: 'qwen', label: '通义千问', note: 'qwen3-max（新一代旗舰）· 复用「阿里云百炼」的 key，无需另配', keyProvider: 'aliyun' },
  { id: 'zhipu', label: '智谱 GLM', note: 'glm-5.1（现役旗舰，关思维链直出）· key 在「API Key / 令牌」录入', keyProvider: 'zhipu' },
  { id: 'minimax', label: 'MiniMax', note: 'MiniMax-M2.1（现役旗舰）· 复用已配 key', keyProvider: 'minimax' },
  { id: 'mimo', label: '小米 MiMo', note: 'mimo-v2.5-pro（现役旗舰）· key 在「API Key / 令牌」录入', keyProvider: 'mimo' },
  { id: 'custom', label: '自定义（OpenAI 兼容）', note: '任意 /chat/completions 接口（豆包/Kimi/本地模型…）', keyProvider: 'custom_llm' },
];

export const RECOGNITION_ENGINES = [
  { id: 'local', label: '本地 Whisper（默认）', note: '免费、离线；速度取决于电脑性能。模型大小在「Whisper 设置」调整', keyProvider: null },
  { id: 'aliyun', label: '阿里云 Paraformer', note: '云端、快；复用「阿里云百炼」的 key', keyProvider: 'aliyun' },
  { id: 'volcano', label: '火山引擎 · 大模型识别', note: '云端、快、新一代；复用火山 TTS 的 key，逐字时间戳已实测', keyProvider: 'volcano' },
];

export const WHISPER_SIZES = [
  { value: 'small', note: '最快，精度一般；非「一键配置」下载的档，选用首次需联网另下该尺寸' },
  { value: 'medium', note: '速度与精度平衡；非「一键配置」下载的档，选用首次需联网另下该尺寸' },
  { value: 'large-v3', note: '最准、最慢；「一键配置」下载的就是这档（默认推荐）' },
];

export const NO_KEY_HINT = '未配置 key（去「API Key / 令牌」）';

// Each row with whether it can be chosen: "custom" always, the others only
// when their key provider has a stored key (`hasKey`: provider → bool).
export function semanticRows(hasKey) {
  return SEMANTIC_MODELS.map((m) => ({ ...m, selectable: m.id === 'custom' || !!hasKey[m.keyProvider] }));
}

// The key providers asked about when the chat-model dialog opens, in table order.
export function semanticKeyProviders() {
  return SEMANTIC_MODELS.map((m) => m.keyProvider);
}

export function recognitionRows(hasKey) {
  return RECOGNITION_ENGINES.map((e) => ({ ...e, selectable: e.keyProvider === null || !!hasKey[e.keyProvider] }));
}

// The engine chosen in a configuration: `asr_provider` when it names one,
// else the older `cloud_asr` switch (Aliyun when on).
export function recognitionChoice(cfg) {
  const named = cfg?.asr_provider;
  if (RECOGNITION_ENGINES.some((e) => e.id === named)) return named;
  return cfg?.cloud_asr === true ? 'aliyun' : 'local';
}

// The configuration fields written for a chosen engine.
export function recognitionFields(choice) {
  return { asr_provider: choice, cloud_asr: choice === 'aliyun' };
}

// The chat-model choice of a configuration; empty or missing means DeepSeek.
export function semanticChoice(cfg) {
  return cfg?.semantic?.provider || 'deepseek';
}
