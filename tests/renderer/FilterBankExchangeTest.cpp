#include "renderer/FilterBankExchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (FilterBankExchange, RetiredBanksLiveWhileTheAudioThreadUsesThem)
{
    FilterBankExchange exchange;
    exchange.publish (std::make_unique<FilterBank> (1));
    const FilterBank* first = exchange.acquire();
    ASSERT_NE (nullptr, first);

    exchange.publish (std::make_unique<FilterBank> (2));   // first is pending on the audio side: kept
    EXPECT_EQ (1u, exchange.retiredCount());
    exchange.setInUse (first, nullptr);                     // now active: still kept
    exchange.collect();
    EXPECT_EQ (1u, exchange.retiredCount());

    const FilterBank* second = exchange.acquire();
    EXPECT_EQ (2, second->capacity);
    exchange.setInUse (second, nullptr);
    exchange.collect();
    EXPECT_EQ (0u, exchange.retiredCount());
}

// One thread publishes new banks as fast as it can while another acquires them and reads their contents. Under
// AddressSanitizer a bank freed too early is a use-after-free; under ThreadSanitizer a missing order is a race.
TEST (FilterBankExchange, ConcurrentPublishAndAcquire)
{
    FilterBankExchange exchange;
    std::atomic<bool> stop { false };
    std::atomic<long> reads { 0 };

    std::thread audio ([&] {
        const FilterBank* active = nullptr;
        while (! stop.load())
        {
            const FilterBank* pending = exchange.acquire();
            if (pending != nullptr)
            {
                EXPECT_EQ ((float) pending->capacity, pending->spectrum (1, 7, pending->capacity - 1)[0]);
                active = pending;
            }
            if (active != nullptr)
            {
                EXPECT_EQ ((float) active->capacity, active->spectrum (0, 0, 0)[0]);
            }
            exchange.setInUse (active, pending);
            reads.fetch_add (1);
        }
    });

    for (int i = 0; i < 3000; ++i)
    {
        const int capacity = 1 + i % 3;
        auto bank = std::make_unique<FilterBank> (capacity);
        bank->spectrum (0, 0, 0)[0] = (float) capacity;
        bank->spectrum (1, 7, capacity - 1)[0] = (float) capacity;
        exchange.publish (std::move (bank));
    }
    while (reads.load() < 1000)
        std::this_thread::yield();
    stop.store (true);
    audio.join();
    EXPECT_LE (exchange.retiredCount(), 2u);
}
