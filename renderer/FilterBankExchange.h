#pragma once

#include "renderer/FilterBank.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/**
    Hands filter banks built on other threads to the audio thread without locks or frees there.

    A non-audio thread publish()es a finished bank (or nothing); the published bank is never written again. The
    audio thread acquire()s the published bank when it rebuilds and reports through setInUse() which banks its
    convolver still reads. Banks that are no longer published and not in use are freed by the next publish() or
    collect(), on a non-audio thread (hazard pointers: the audio thread announces a bank before it reads it).

    Threads: publish() and collect() on any non-audio thread (serialised by an internal mutex that the audio thread
    never takes); acquire() and setInUse() on the audio thread only: wait-free in practice (acquire retries only if a
    publish lands between its two loads).
*/
class FilterBankExchange
{
public:
    FilterBankExchange() = default;
    ~FilterBankExchange();

    FilterBankExchange (const FilterBankExchange&) = delete;
    FilterBankExchange& operator= (const FilterBankExchange&) = delete;

    /** [non-audio thread] Makes bank (possibly null) the published one and frees what is no longer reachable. */
    void publish (std::unique_ptr<FilterBank> bank);

    /** [non-audio thread] Frees retired banks that the audio thread no longer uses. */
    void collect();

    /** [audio thread] The published bank (or null), announced as in use as the convolver's pending bank. */
    const FilterBank* acquire() noexcept;

    /** [audio thread] After processing: the banks the convolver still reads (own banks may be passed too). */
    void setInUse (const FilterBank* active, const FilterBank* pending) noexcept;

    /** [non-audio thread] Number of banks held but not published; for tests. */
    size_t retiredCount();

private:
    void collectLocked();

    std::atomic<FilterBank*> published { nullptr };
    std::atomic<const FilterBank*> hazardActive { nullptr };
    std::atomic<const FilterBank*> hazardPending { nullptr };
    std::mutex ownerMutex;
    std::vector<std::unique_ptr<FilterBank>> retired;
    std::unique_ptr<FilterBank> current;
};
