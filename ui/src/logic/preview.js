// The preview's arguments and its log line.

// startTime: the preview position when past 0.5 s; startOrig: the selected row's start, or -1.
export function previewArgs({ videoPath, timeline, subsA, voiceSource, voiceMode, voiceId, burnSubs, denoiseOutput, previewPos, selectedStart }) {
  const pos = Number(previewPos) || 0;
  return {
    videoPath,
    timeline,
    subsA,
    voiceSource,
    voiceMode,
    voiceId: voiceId || '',
    burnSubs,
    denoiseOutput,
    startTime: pos > 0.5 ? pos : 0,
    startOrig: Number.isFinite(selectedStart) ? selectedStart : -1,
  };
}

export function previewLogLine(args) {
  const from = args.startOrig >= 0 ? `字幕 ${args.startOrig.toFixed(1)}s 那句` : `${args.startTime.toFixed(1)}s`;
  const cost = args.voiceMode === 'original' ? '原声逐段切割、不花钱' : '未合成句会触发 TTS';
  return `▶ 预览启动（从 ${from}起；与出片共享缓存，${cost}）`;
}
