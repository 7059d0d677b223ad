// The page's entry. The theme is applied as soon as this script is evaluated, so the first
// paint already has the right colours; everything else waits for the document.
import './bridge.js';
import { paintIcons } from './dom.js';
import { initTheme, applyTheme, wireTheme } from './theme.js';
import { showView, wireTabs, wireRail, setRailHooks, syncRailContext } from './shell.js';
import { wireAppDialog } from './app_dialog.js';
import { wireHelpMenu } from './help.js';
import { initOnboard, openOnboardIfDue } from './welcome.js';
import { initShortcuts, openShortcuts } from './shortcuts.js';
import { initSettings } from './settings.js';
import { loadStore, onRailStandardChange, selectedStandardName, wireStandardSelect } from './standard.js';
import { wireAudit, getActiveFolder, chooseActiveFolder, openConfig } from './audit.js';
import { wireList } from './audit_list.js';
import { wireDrawer } from './audit_drawer.js';
import { wireApply } from './audit_apply.js';
import { loadHistory } from './view_history.js';
import './view_duplicates.js';
import './view_reorg.js';
import './view_xref.js';
import './view_watch.js';

applyTheme(initTheme());

function mainStart() {
  setRailHooks({ getActiveFolder, chooseActiveFolder, openConfig, onRailStandardChange, standardValue: selectedStandardName });
  // Queued before the wiring, so a fault in the wiring cannot keep the standards from loading.
  setTimeout(async () => {
    try { await loadStore(); } catch (e) { console.error('loading standards:', e); }
    try { await loadHistory(); } catch (e) { console.error('loading history:', e); }
  }, 0);
  paintIcons();
  wireStandardSelect();
  wireAudit();
  wireList();
  wireDrawer();
  wireApply();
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
