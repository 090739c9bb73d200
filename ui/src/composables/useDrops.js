// File drops on the window: the zone under the pointer is highlighted, and a
// drop loads one video or queues a batch.
import { onBeforeUnmount, onMounted, ref } from 'vue';
import { getCurrentWindow } from '../bridge.js';
import { err, info } from '../stores/notices.js';
import { log } from '../stores/log.js';
import { doLoad } from '../stores/video.js';
import { aiReason } from '../stores/processing.js';
import { queueVideos } from '../stores/batch.js';
import { ZONE_NAMES, dropAction, dropDiagnostic, zoneAt } from '../logic/drops.js';

function zoneRects() {
  return ZONE_NAMES.map((name) => {
    const el = document.querySelector(`[data-zone="${name}"]`);
    const r = el?.getBoundingClientRect();
    return { name, rect: r && r.width > 0 ? { left: r.left, right: r.right, top: r.top, bottom: r.bottom } : null };
  });
}

function dpr() {
  return window.devicePixelRatio || 1;
}

export function useDrops() {
  const hoverZone = ref(null);
  let stop = null;

  function drop(paths, point) {
    const zones = zoneRects();
    const hit = zoneAt(zones, point, dpr());
    log(dropDiagnostic({ point, width: window.innerWidth, height: window.innerHeight, dpr: dpr(), zones, hit }));
    hoverZone.value = null;
    const action = dropAction(hit, paths, hit === 'clone' ? aiReason() : null);
    if (action.kind === 'none') log('提示：拖入的不是视频文件');
    else if (action.kind === 'queue') queueVideos(action.videos, action.mode);
    else if (action.kind === 'refuseAi') {
      err(action.reason);
      log(`✗ AI全自动拒绝（${action.count} 个未入队）：${action.reason}`);
    } else if (action.kind === 'refuseMany') {
      info('手动区一次只能拖一个文件');
      log(`✗ 手动区拒绝：拖入了 ${action.count} 个文件（手动一次只处理一个，多文件请拖到「全自动出片」区）`);
    } else doLoad(action.path);
  }

  onMounted(async () => {
    stop = await getCurrentWindow().onDragDropEvent((event) => {
      const point = event?.position || { x: -1, y: -1 };
      if (event?.type === 'drop' && Array.isArray(event.paths) && event.paths.length > 0) drop(event.paths, point);
      else if (event?.type === 'leave' || event?.type === 'drop') hoverZone.value = null;
      else hoverZone.value = zoneAt(zoneRects(), point, dpr());
    });
  });
  onBeforeUnmount(() => stop?.());

  return { hoverZone };
}
