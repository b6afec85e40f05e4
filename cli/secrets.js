'use strict';
// The password questions that the commands share, and the wants
// (./inputs.js) of a password that seals a key anew.

const PASSWORD_PROMPT = 'Password: ';

function refuseEmpty(password) {
  if (password === '') throw new Error('refusing to seal a key under an empty password');
}

// The want of a new password named `name` (`noun` in messages), read from
// the file `file` (its option's value) or asked at `prompt` and again at
// `confirm`: refused when empty as soon as it is typed, before the question
// that repeats it.
function newSecret({ name, noun, file, prompt, confirm }) {
  return { name, noun, file, prompt, confirm, check: refuseEmpty };
}

// The password that create and import seal under.
function sealingPassword(values) {
  return newSecret({
    name: 'password',
    noun: 'the password',
    file: values['password-file'],
    prompt: PASSWORD_PROMPT,
    confirm: 'Repeat password: ',
  });
}

// The new password of passwd and import-v3.
function newPassword(values) {
  return newSecret({
    name: 'newPassword',
    noun: 'the new password',
    file: values['new-password-file'],
    prompt: 'New password: ',
    confirm: 'Repeat new password: ',
  });
}

module.exports = { PASSWORD_PROMPT, newSecret, sealingPassword, newPassword };
