'use strict';
// Whether a group is the user's own, as Debian and its kin make one per user
// (same name as the user, nobody else in it): a directory writable by such a
// group is writable by the user alone. The group and user databases are read
// from /etc; a group kept elsewhere (LDAP, sssd) cannot be told cheaply and
// counts as not the user's own.
const fs = require('node:fs');

// The records of a colon-separated database file such as /etc/group, or []
// when it cannot be read.
function readRecords(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch {
    return [];
  }
  return text
    .split('\n')
    .filter((line) => line !== '' && !line.startsWith('#'))
    .map((line) => line.split(':'));
}

// True when, in the records of /etc/group (`groups`) and /etc/passwd (`users`),
// the group `gid` bears the name of user `username` (of uid `uid`), lists no
// other member, and is no other user's primary group.
function isOwnGroup({ gid, uid, username, groups, users }) {
  const group = groups.find((record) => Number(record[2]) === gid);
  if (group === undefined || group[0] !== username) return false;
  const members = (group[3] ?? '').split(',').filter((name) => name !== '');
  if (members.some((name) => name !== username)) return false;
  return users.every((record) => Number(record[3]) !== gid || Number(record[2]) === uid);
}

// Whether the group `gid` is the own group of user `uid`, named `username`.
function isPrivateGroup(gid, uid, username) {
  return isOwnGroup({
    gid,
    uid,
    username,
    groups: readRecords('/etc/group'),
    users: readRecords('/etc/passwd'),
  });
}

module.exports = { isPrivateGroup, isOwnGroup };
