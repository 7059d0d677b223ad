// The Watch view. Its panel is in the page; its contents arrive with their own work.
import { registerView } from './views.js';

export async function refreshWatchView() {}

export function resetWatchView() {}

registerView('watch', { refresh: refreshWatchView, reset: resetWatchView });
