// The Duplicates view. Its panel is in the page; its contents arrive with their own work.
import { registerView } from './views.js';

export async function refreshDupView() {}

export function resetDuplicatesView() {}

registerView('duplicates', { refresh: refreshDupView, reset: resetDuplicatesView });
