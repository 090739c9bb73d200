// The command-line help shown from the help menu.

const RULE = '─'.repeat(18);
const VOICE = 'moss_audio_2f4e8b6a-lecture';

const SECTIONS = [
  ['【必填】', [['--video / -v', '输入视频文件路径']]],
  ['【声音】', [
    ['--mode / -m', 'original（原声）或 clone（AI声）[默认: 配置值]'],
    ['--voice', 'AI声模式下的 voice_id [默认: 配置值]'],
    ['--tts-model', 'MiniMax TTS 模型，如 speech-2.8-hd [默认: 配置值]'],
    ['--tts-speed', 'TTS 语速 [默认: 配置值]'],
  ]],
  ['【语音识别】', [
    ['--whisper / -w', '模型: tiny / base / small / medium / large-v3 [默认: 配置值]'],
    ['--compute', '精度: auto / float16 / int8 [默认: 配置值]'],
  ]],
  ['【间隙处理】', [['--gap / -g', '间隙自动勾选阈值(秒)，0=不勾选 [默认: 配置值]']]],
  ['【字幕样式】', [
    ['--burn-subs', '是否烧录字幕: true / false [默认: true]'],
    ['--sub-bg', '字幕背景: true / false [默认: 配置值]'],
    ['--sub-font', '字体名，如 PingFang SC [默认: 配置值]'],
    ['--sub-size', '字号 [默认: 配置值]'],
    ['--sub-color', '字体颜色，如 #FFFFFF [默认: 配置值]'],
    ['--sub-outline', '描边宽度 [默认: 配置值]'],
    ['--sub-outline-color', '描边颜色，如 #000000 [默认: 配置值]'],
  ]],
  ['【输出】', [['--output / -o', '输出目录 [默认: 视频同目录]']]],
  ['【API Key】', [
    ['--ds-key', 'DeepSeek API Key [默认: 配置值]'],
    ['--mm-key', 'MiniMax API Key [默认: 配置值]'],
  ]],
];

const EXAMPLES = [
  ['最简：原声出片，全部默认', './zentrik-tool -v ~/讲课.mp4'],
  ['AI声，指定声音和阈值', `./zentrik-tool -v ~/讲课.mp4 -m clone --voice ${VOICE} --gap 3`],
  ['完整自定义', `./zentrik-tool -v ~/讲课.mp4 -m clone --voice ${VOICE} -w medium --gap 5 --sub-size 56 -o ~/output/`],
];

function build() {
  const lines = ['命令行调用方式', RULE, ''];
  lines.push('入口：', '  ./zentrik-tool --video <视频路径> [参数...]', '  （传了 --video 则自动进入命令行模式，不传则启动 GUI）', '');
  lines.push(RULE, '完整参数列表', '');
  for (const [heading, options] of SECTIONS) {
    lines.push(heading);
    for (const [names, text] of options) lines.push(`  ${names.padEnd(19)} ${text}`);
    lines.push('');
  }
  lines.push(RULE, '示例', '');
  EXAMPLES.forEach(([comment, command], i) => {
    if (i > 0) lines.push('');
    lines.push(`  # ${comment}`, `  ${command}`);
  });
  return lines.join('\n');
}

export const CLI_HELP = build();
