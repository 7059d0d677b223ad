// The page's entry. The theme is applied as soon as this script is evaluated, so the first
// paint already has the right colours; everything else waits for the document. This is the
// one module that knows every view: it loads them (each registers itself) and starts them.
import './core/bridge.js';
import { viewHook, startViews } from './core/registry.js';
import { paintIcons } from './kit/dom.js';
import { initTheme, applyTheme, wireTheme } from './frame/theme.js';
import { showView, wireTabs, wireRail, syncRailContext, chooseActiveFolder, reportViewFault } from './frame/shell.js';
import { wireAppDialog } from './frame/app_dialog.js';
import { wireHelpMenu } from './frame/help.js';
import { initOnboard, openOnboardIfDue } from './frame/welcome.js';
import { initShortcuts, openShortcuts } from './frame/shortcuts.js';
import { initSettings } from './frame/settings.js';
// The views register in this order, and the rail, Ctrl+1 … and the shortcuts sheet follow it.
import './views/audit/index.js';
import './views/duplicates/index.js';
import './views/reorganise/index.js';
import './views/references/index.js';
import './views/watch/index.js';
import './views/history/index.js';
import './views/editor/index.js';

applyTheme(initTheme());

function mainStart() {
  // Queued before the wiring, so a fault in the wiring cannot keep the standards from loading.
  setTimeout(async () => {
    try { await viewHook('editor', 'refresh')?.(); } catch (e) { console.error('loading standards:', e); }
    try { await viewHook('history', 'refresh')?.(); } catch (e) { console.error('loading history:', e); }
  }, 0);
  // Every view builds and wires itself here, the editor first (the audit's setup holds it);
  // a view that fails says so in its place and the others start as usual.
  startViews({ first: ['editor'], onFault: reportViewFault });
  paintIcons();
  wireAppDialog();
  wireTabs();
  wireTheme();
  wireRail();
  wireHelpMenu({ openShortcuts });
  initOnboard(chooseActiveFolder);
  syncRailContext();
  openOnboardIfDue();
  initShortcuts({ showView, chooseActiveFolder });
}

function start() {
  const steps = [mainStart, initSettings];
  for (const step of steps) {
    try { step(); } catch (e) { console.error('start-up:', e); }
  }
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
