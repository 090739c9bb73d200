// The rows of the API-key dialog, in the order shown.

export const API_KEY_PROVIDERS = [
  {
    provider: 'deepseek', label: 'DeepSeek', use: '字幕清洗（出字幕必需）', enter: 'API Key', enterNote: '（sk- 开头的那串）',
    where: 'platform.deepseek.com → 左侧「API keys」→ 创建', console: 'https://platform.deepseek.com/api_keys',
  },
  {
    provider: 'minimax', label: 'MiniMax', use: 'AI 声合成 / 声音克隆', enter: 'API Key', enterNote: '',
    where: 'platform.minimaxi.com → 账户管理 → 接口密钥', console: 'https://platform.minimaxi.com/user-center/basic-information/interface-key',
  },
  {
    provider: 'aliyun', label: '阿里云百炼', use: 'AI 声合成 ＋ 云端识别（一把 key 通用）', enter: '百炼 API Key', enterNote: '（sk- 开头）',
    where: 'bailian.console.aliyun.com → 右上角头像 → API-KEY → 创建', console: 'https://bailian.console.aliyun.com/',
  },
  {
    provider: 'volcano', label: '火山引擎', use: 'AI 声合成 / 声音克隆 ＋ 云端识别（一把通用）', enter: '访问令牌（Access Token）', enterNote: '',
    warning: '⚠️ 填的是「访问令牌」—— 不是 API Key，更不是右上角的 AccessKey / SecretKey（那俩咱们用不上）',
    where: '火山控制台 → 语音技术 → 你创建的「应用」→ 复制里面的「访问令牌」', console: 'https://console.volcengine.com/speech/app',
  },
  {
    provider: 'zhipu', label: '智谱 GLM', use: '语义分析备选（菜单→语义模型 可选用）', enter: 'API Key', enterNote: '',
    where: 'open.bigmodel.cn → 右上角 →「API Keys」', console: 'https://open.bigmodel.cn/usercenter/apikeys',
  },
  {
    provider: 'mimo', label: '小米 MiMo', use: '语义分析备选（菜单→语义模型 可选用）', enter: 'API Key', enterNote: '',
    where: '小米 MiMo 开放平台获取', console: 'https://platform.xiaomimimo.com/',
  },
];

// Where the keys really are: a file in the data folder only this user can read.
export const KEY_STORE_NOTE = '本机数据目录（仅本用户可读）';
