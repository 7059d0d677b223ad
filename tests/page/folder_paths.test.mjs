// Folders are compared as paths, never as text: the same folder typed with a trailing "/" or
// picked with "//" in it is one folder for every view. And the rail's cut keeps the folder's
// own name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { samePath, setFolder, onFolderChange, folderParts } from '../../ui/src/core/folder.js';

test('two paths name one folder whatever their slashes and "." segments', () => {
  const cases = [
    ['/srv/NBA', '/srv/NBA/', true],
    ['/srv/NBA', '/srv//NBA', true],
    ['/srv/NBA', '/srv/./NBA/', true],
    ['/srv/NBA', '/srv/NBA/.', true],
    ['/', '//', true],
    ['/srv/NBA', '/srv/NBA-2201', false],
    ['/srv/NBA', '/srv/nba', false],
    // ".." is left as written: a link on the way may lead elsewhere.
    ['/srv/NBA/../NBA', '/srv/NBA', false],
    ['', '/', false],
  ];
  for (const [a, b, same] of cases) assert.equal(samePath(a, b), same, `${a} | ${b}`);
});

test('the same folder written another way is told as such, so no view resets for it', () => {
  const heard = [];
  const stop = onFolderChange((path, how) => heard.push([path, how.same]));
  try {
    setFolder('/srv/NBA/');
    setFolder('/srv/NBA');
    setFolder('/srv/Other');
  } finally {
    stop();
    setFolder('');
  }
  assert.deepEqual(heard, [['/srv/NBA/', false], ['/srv/NBA', true], ['/srv/Other', false]]);
});

test('the rail cuts a path before the folder’s own name', () => {
  const cases = [
    ['/srv/projects/NBA-2201/Drawings', ['/srv/projects/NBA-2201/', 'Drawings']],
    ['/srv/projects/NBA-2201/Drawings/', ['/srv/projects/NBA-2201/', 'Drawings/']],
    ['/', ['', '/']],
    ['Drawings', ['', 'Drawings']],
  ];
  for (const [path, parts] of cases) assert.deepEqual(folderParts(path), parts, path);
});
