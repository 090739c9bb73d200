// The rows benchmark inside a main-window page (Chromium with the fake shell,
// or the real shell's WebKitGTK): installs window.__benchRows(n), which loads a
// lecture of n rows twice (once from a phase-1 result, once from its saved
// edit), types into a row with autosave and output times live, locates a row
// in the middle and answers the figures in milliseconds and bytes.
// The commands the benchmark needs are answered here, in the page, so the same
// script runs against both shells without a recognition engine or a real video.
(() => {
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  let step = '';
  async function until(test, limit = 20000) {
    const end = performance.now() + limit;
    while (!test()) {
      if (performance.now() > end) throw new Error(`timed out: ${step}`);
      await new Promise((r) => requestAnimationFrame(r));
    }
  }

  // A one-hour lecture: n rows alternating subtitle and gap, every tenth line with a finding.
  function lecture(n) {
    const subs = [];
    const issues = [];
    const lines = Math.ceil(n / 2);
    const step = 3600 / lines;
    for (let i = 0; i < lines; i++) {
      const start = +(i * step + 0.4).toFixed(3);
      subs.push({ text: `第 ${i + 1} 句：今天我们讲讲信号与系统里的卷积定理`, start, end: +(start + step - 0.6).toFixed(3) });
      if (i % 10 === 0) issues.push({ index: i, original: '卷积', suggestion: i % 20 === 0 ? '卷积' : null });
    }
    return { subs, issues };
  }

  function savedEdit(subs, issues) {
    const rows = [];
    let cursor = 0;
    subs.forEach((s, i) => {
      if (s.start - cursor > 0.05) rows.push({ isGap: true, text: '', start: cursor, end: s.start, checked: true, speed: 1, muted: false, aiMuted: false, hidden: false });
      const found = issues.filter((f) => f.index === i).map((f) => ({ original: f.original, suggestion: f.suggestion }));
      rows.push({ isGap: false, text: s.text, start: s.start, end: s.end, checked: true, speed: 1, muted: false, aiMuted: false, hidden: false, ...(found.length ? { suspects: found } : {}) });
      cursor = s.end;
    });
    return JSON.stringify({ rows, voiceMode: 'original', voiceSource: 'edge_tts' });
  }

  function answerInPage(edits) {
    const handler = window.webkit.messageHandlers.invoke;
    // WebKit drops a handler wrapper nothing holds, and with it the override.
    window.__benchHandler = handler;
    const post = handler.postMessage.bind(handler);
    const reply = (ok) => Promise.resolve(JSON.stringify({ ok }));
    window.__benchSaves = 0;
    handler.postMessage = (text) => {
      const { cmd, args } = JSON.parse(text);
      (window.__benchCalls ||= []).push([cmd, Math.round(performance.now())]);
      if (cmd === 'load_video') return reply({ path: args.path, duration: 3600, width: 1920, height: 1080, fps: 30 });
      if (cmd === 'load_subs_edit') return reply(edits[args.video] ?? null);
      if (cmd === 'save_subs_edit') { window.__benchSaves += 1; return reply(null); }
      if (cmd === 'start_phase1') return reply('job-bench');
      if (cmd === 'has_api_key') return reply(true);
      if (cmd === 'detect_env') return reply({ ffmpeg: { found: true }, whisper: { found: true } });
      if (cmd === 'detect_noise' || cmd === 'load_new_times') return reply(null);
      return post(text);
    };
  }

  function drop(path) {
    const b = document.querySelector('[data-zone="manual"]').getBoundingClientRect();
    window.__zntk_event('zntk://drag-drop', { type: 'drop', paths: [path], position: { x: b.left + b.width / 2, y: b.top + b.height / 2 } });
  }

  const rowCount = () => document.querySelectorAll('.row').length;
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

  window.__benchRows = async (n = 4000) => {
    const { subs, issues } = lecture(n);
    const edit = savedEdit(subs, issues);
    answerInPage({ '/bench/restored.mp4': edit });
    const out = { rows: JSON.parse(edit).rows.length };

    // The original voice needs no chosen voice; output times are then computed in the page.
    document.querySelector('input[name=voice-mode][value=original]').click();
    await sleep(300);
    // Phase-1 result → rows painted.
    step = 'load';
    drop('/bench/fresh.mp4');
    await until(() => document.body.innerText.includes('已加载：fresh.mp4'));
    await until(() => [...document.querySelectorAll('button')].some((b) => b.textContent.includes('开始处理') && !b.disabled));
    step = 'start';
    [...document.querySelectorAll('button')].find((b) => b.textContent.includes('开始处理')).click();
    await until(() => document.querySelector('.job-card'));
    step = 'result';
    let t0 = performance.now();
    window.__zntk_event('phase://result', { job_id: 'job-bench', subs, issues });
    await until(() => rowCount() > 0);
    await frame();
    out.resultToRowsMs = performance.now() - t0;
    window.__zntk_event('phase://finished', { job_id: 'job-bench', output_path: null });

    // Saved edit → rows painted (the restore waits a frame and 60 ms by design).
    step = 'restore';
    t0 = performance.now();
    drop('/bench/restored.mp4');
    await until(() => document.body.innerText.includes('已加载：restored.mp4'));
    await until(() => rowCount() > 0 && document.querySelector('.row:not(.gap) input[type=text]')?.value.startsWith('第 1 句'));
    await frame();
    out.restoreToRowsMs = performance.now() - t0;
    out.restoreCalls = window.__benchCalls.filter(([, at]) => at >= t0).map(([c, at]) => `${c}@${Math.round(at - t0)}`).join(' ');

    // Output times live.
    const times = [...document.querySelectorAll('.toolbar label')].find((l) => l.textContent.includes('显示新时间'));
    times?.querySelector('input')?.click();
    out.outputTimesOn = !!times;
    await frame();

    // Locate a row in the middle: highlight painted, then scrolled into view.
    const middle = subs[Math.floor(subs.length / 2)];
    step = 'locate';
    t0 = performance.now();
    window.__zntk_event('subtitle://locate', middle.start);
    await until(() => document.querySelector('.row.highlighted'));
    await frame();
    out.locateHighlightMs = performance.now() - t0;
    // Scrolled: the row's middle is within the editor's group and stays put for a frame.
    const group = document.querySelector('.right-col').getBoundingClientRect();
    let last = null;
    await until(() => {
      const row = document.querySelector('.row.highlighted');
      if (!row) return false;
      const r = row.getBoundingClientRect();
      const mid = (r.top + r.bottom) / 2;
      const settled = last !== null && Math.abs(last - r.top) < 0.5;
      last = r.top;
      return settled && mid > group.top && mid < group.bottom;
    });
    out.locateScrolledMs = performance.now() - t0;
    await sleep(800);

    // Keystrokes in the located row's text. Typed right after a frame and
    // waited for up to the next one, a keystroke cannot measure below one
    // frame period in any engine; a real one arrives at any moment of the
    // frame, so a second series types after a random part of a frame. The
    // engine's own floor, a 2 px change to its paint, is reported beside them.
    const field = document.querySelector('.row.highlighted input[type=text]');
    field.focus();
    const type = async (ch) => {
      const t = performance.now();
      field.value += ch;
      field.dispatchEvent(new InputEvent('input', { bubbles: true, data: ch, inputType: 'insertText' }));
      await frame();
      return performance.now() - t;
    };
    const keys = [];
    for (let i = 0; i < 60; i++) keys.push(await type('x'));
    const anyPhase = [];
    for (let i = 0; i < 60; i++) {
      await sleep(Math.random() * 17);
      anyPhase.push(await type('y'));
    }
    const dot = document.body.appendChild(document.createElement('div'));
    dot.style.cssText = 'position: absolute; left: 0; top: 0; width: 2px; height: 2px; background: #010101';
    const floor = [];
    for (let i = 0; i < 30; i++) {
      t0 = performance.now();
      dot.style.background = i % 2 ? '#010101' : '#020202';
      await frame();
      floor.push(performance.now() - t0);
    }
    dot.remove();
    await sleep(1000);
    out.keystrokeMedianMs = median(keys);
    out.keystrokeWorstMs = Math.max(...keys);
    // The first one also shows the row's undo and confirm buttons.
    out.keystrokeWorstAt = keys.indexOf(out.keystrokeWorstMs);
    out.keystrokeAnyPhaseMedianMs = median(anyPhase);
    out.keystrokeAnyPhaseWorstMs = Math.max(...anyPhase);
    out.tinyChangeToPaintMs = median(floor);
    out.autosavesAfterTyping = window.__benchSaves;
    out.heapBytes = performance.memory?.usedJSHeapSize ?? null;
    out.domRows = rowCount();
    for (const k of Object.keys(out)) if (typeof out[k] === 'number' && !Number.isInteger(out[k])) out[k] = +out[k].toFixed(1);
    return out;
  };
})();
