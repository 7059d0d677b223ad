// Where the JS test helpers find the repository, the build and the screenshots folder:
// the e2e harness and stand-in, the WebKitGTK driver and the flows' fixtures all take their
// paths from here. DRAVOLINT_BUILD_DIR names another build folder (test.sh passes its own),
// DRAVOLINT_CHROMIUM another Chromium.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const buildDir = process.env.DRAVOLINT_BUILD_DIR || path.join(repoRoot, 'build');
export const artifactsDir = path.join(repoRoot, 'tests', 'e2e', 'artifacts');
export const chromiumPath = process.env.DRAVOLINT_CHROMIUM || '/usr/bin/chromium-headless-shell';
