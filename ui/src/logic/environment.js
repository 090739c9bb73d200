// The rows and badges of the environment dialog and of the setup guide, and
// the guide's readiness.

export const ENV_ROWS = [
  { key: 'ffmpeg', label: 'FFmpeg', hint: '视频 / 音频处理（编解码、拼接、烧字幕）', entry: 'ffmpeg' },
  { key: 'whisper', label: '语音识别引擎', hint: 'faster-whisper：系统 Python 或内置冻结程序', entry: 'whisper' },
  { key: 'whisper_model', label: '识别模型', hint: 'large-v3 等；留空则用缓存或按名自动下载', entry: 'model' },
];

export const GUIDE_ROWS = [
  { key: 'ffmpeg', icon: '🎬', name: 'FFmpeg', use: '处理视频 / 音频（剪切、拼接、烧字幕）' },
  { key: 'whisper', icon: '🗣', name: '语音识别引擎', use: '把视频里的话转成字幕（faster-whisper）' },
  { key: 'model', icon: '🧠', name: '识别模型 large-v3', use: '识别引擎的“大脑”，质量最好那档（约 2.9G）' },
];

const found = (status, entry) => status?.[entry]?.found === true;

// Badge of an environment row: {text, look} with look neutral, ok or bad.
export function envBadge(status, row) {
  if (!status) return { text: '检测中…', look: 'neutral' };
  if (found(status, row.entry)) return { text: '✓ 已就绪', look: 'ok' };
  if (row.key === 'whisper_model') return { text: '用缓存 / 自动下载', look: 'neutral' };
  return { text: '✗ 未检测到', look: 'bad' };
}

// The prefix of a found path by the engine's kind.
export function pathPrefix(kind) {
  if (kind === 'frozen') return '【内置冻结程序】 ';
  if (kind) return '【系统 Python】 ';
  return '';
}

export function guideBadge(status, key, includeLocal) {
  if (found(status, key)) return { text: '✓ 已就绪', look: 'ok' };
  if (key === 'ffmpeg') return { text: '✗ 必需', look: 'bad' };
  if (includeLocal) return { text: '将下载', look: 'info' };
  return { text: '可选·跳过', look: 'neutral' };
}

// Ready when a status is known, ffmpeg is found and, with local recognition
// chosen, the engine and the model are found too.
export function guideReady(status, includeLocal) {
  if (!status || !found(status, 'ffmpeg')) return false;
  return !includeLocal || (found(status, 'whisper') && found(status, 'model'));
}

// What the one-click setup will fetch, joined with "、".
export function guideDownloads(status, includeLocal) {
  const list = [];
  if (!found(status, 'ffmpeg')) list.push('FFmpeg');
  if (includeLocal && !found(status, 'whisper')) list.push('识别引擎');
  if (includeLocal && !found(status, 'model')) list.push('识别模型 large-v3');
  return list.join('、');
}
