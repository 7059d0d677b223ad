// The History view. Its panel is in the page; its contents arrive with their own work.
import { registerView } from './views.js';

export async function loadHistory() {}

export function resetHistoryView() {}

registerView('history', { refresh: loadHistory, reset: resetHistoryView });
